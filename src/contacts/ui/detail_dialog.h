#pragma once
// "查看信息": one notice in full, its contact details and status, and the actions on its
// publisher; on the member's own notice also "成交" and "删除".

#include <QDialog>
#include <string>

#include "contacts/notice_detail.h"
#include "model/info_record.h"

class QLabel;
class QPushButton;

namespace velkor {

class ContactsModule;

class DetailDialog : public QDialog {
    Q_OBJECT
  public:
    DetailDialog(ContactsModule& module, InfoRecord notice, std::string rowTypeName,
                 QWidget* parent);

    const NoticeDetail& Shown() const { return detail_; }
    QPushButton* Button(const QString& caption) const;
    QLabel* Status() const { return status_; }

  private:
    void Fill();
    void Deal();
    void Remove();

    ContactsModule& module_;
    InfoRecord notice_;
    std::string rowTypeName_;
    NoticeDetail detail_;
    QLabel* status_ = nullptr;
    QLabel* verified_ = nullptr;
    QPushButton* deal_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace velkor

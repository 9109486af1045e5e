#pragma once
// The composer "发布信息": notice type, publishing city, the quick generator, the text, the
// contact details to go with it and the resend choice. "发布" (or Enter anywhere) runs the
// checks and hands the record to the module; the dialog closes when the notice went out and
// stays open with its text otherwise. Ctrl+V is swallowed: notices are typed, not pasted.

#include <QDialog>
#include <string>

#include "model/server_session.h"
#include "publish/publish_record.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace velkor {

class Notifier;
class PublishModule;
class RegionPickers;
class SettingsStore;

class PublishDialog : public QDialog {
    Q_OBJECT
  public:
    PublishDialog(PublishModule& module, const ServerSession& session, SettingsStore& settings,
                  Notifier& notices, QWidget* parent);

    // "发布": the checks, then the send. Returns without waiting for the reply.
    void PublishNow();
    // "自动生成".
    void GenerateQuickText();
    // The history's "使用": a "货源：..." line and the notice's id.
    void UseNotice(const std::string& line, const std::string& infoId);

    // For tests and the module.
    QTextEdit* Content() const { return content_; }
    QComboBox* TypeList() const { return type_; }
    QComboBox* IntervalList() const { return interval_; }
    QComboBox* CountList() const { return count_; }
    QPushButton* PublishButton() const { return publish_; }
    const std::string& OldId() const { return oldId_; }
    RegionPickers* CityPickers() const { return cityPickers_; }
    RegionPickers* DoorPickers() const { return doorPickers_; }
    RegionPickers* DestinationPickers() const { return destinationPickers_; }
    QCheckBox* ContactBox(int index) const { return contacts_[index]; }

    // The contact boxes in their order and their keys in the "Setting" section.
    enum ContactIndex { kTel, kTel2, kMobile, kNetPhone, kCompany, kName, kContactCount };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildNotice();
    QWidget* BuildQuickGenerator();
    QWidget* BuildContacts();
    QWidget* BuildResend();
    void OnIntervalChosen(int index);
    void OnCountChosen(int index);
    void LimitContent();
    void SetBusy(bool busy);
    ContactChoice Contacts() const;

    PublishModule& module_;
    const ServerSession& session_;
    SettingsStore& settings_;
    Notifier& notices_;
    std::string oldId_;  // the notice taken over from the history

    QComboBox* type_ = nullptr;
    QComboBox* cityProvince_ = nullptr;
    QComboBox* cityPrefecture_ = nullptr;
    RegionPickers* cityPickers_ = nullptr;

    QComboBox* time_ = nullptr;
    QComboBox* shift_ = nullptr;
    QComboBox* doorPrefecture_ = nullptr;
    RegionPickers* doorPickers_ = nullptr;
    QComboBox* direction_ = nullptr;
    QComboBox* destinationPrefecture_ = nullptr;
    RegionPickers* destinationPickers_ = nullptr;
    QComboBox* boxType_ = nullptr;
    QLineEdit* boxCount_ = nullptr;
    QComboBox* weightClass_ = nullptr;
    QLineEdit* weight_ = nullptr;
    QComboBox* consolidation_ = nullptr;
    QLineEdit* price_ = nullptr;
    QButtonGroup* inspection_ = nullptr;
    QButtonGroup* packing_ = nullptr;

    QTextEdit* content_ = nullptr;
    QCheckBox* contacts_[kContactCount] = {};
    QComboBox* interval_ = nullptr;
    QComboBox* count_ = nullptr;
    QPushButton* publish_ = nullptr;
    QList<QWidget*> busyDisabled_;
};

}  // namespace velkor

#pragma once
// The registration dialog "用户注册", opened from the login dialog's "注册会员": the form with
// a hint beside every field and the cascading region pickers; "提交注册" checks the form and
// sends it, and the server's answer decides whether the dialog closes.

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <map>
#include <string>

#include "account/registration.h"
#include "platform/stoppable_pause.h"

namespace velkor {

class Notifier;
class RegionPickers;
class Transport;

class RegistrationDialog : public QDialog {
    Q_OBJECT

  public:
    RegistrationDialog(Transport& transport, std::function<std::string()> host, Notifier& notices,
                       QWidget* parent = nullptr);
    ~RegistrationDialog() override;

    // "提交注册": the checks, then the request (off the UI thread, the dialog disabled).
    void OnSubmit();
    RegistrationForm Form() const;

    // Links open here (tests record them); the system browser by default.
    void SetLinkOpener(std::function<void(const QString&)> open) { openLink_ = std::move(open); }

    QLineEdit* Edit(RegField field) const;
    QComboBox* SexBox() const { return sex_; }
    QComboBox* UserTypeBox() const { return userType_; }
    QComboBox* ProvinceBox() const { return province_; }
    QComboBox* CityBox() const { return city_; }
    QComboBox* CountyBox() const { return county_; }
    QLineEdit* NetPhoneEdit() const { return netPhone_; }
    QPushButton* SubmitButton() const { return submit_; }
    QLabel* TermsLink() const { return termsLink_; }
    QLabel* NetPhoneLink() const { return netPhoneLink_; }
    // The hint shown beside a field.
    QString Hint(RegField field) const;

  public slots:
    void reject() override;

  private:
    QLineEdit* AddEdit(RegField field, const QString& label, const char* hint, bool secret);
    QLabel* AddLink(const QString& text, std::function<std::string()> url);
    void SetBusy(bool busy);

    Transport& transport_;
    std::function<std::string()> host_;
    Notifier& notices_;
    QGridLayout* grid_ = nullptr;
    std::map<RegField, QLineEdit*> edits_;
    std::map<RegField, QLabel*> hints_;
    QComboBox* sex_ = nullptr;
    QComboBox* userType_ = nullptr;
    QComboBox* province_ = nullptr;
    QComboBox* city_ = nullptr;
    QComboBox* county_ = nullptr;
    RegionPickers* pickers_ = nullptr;
    QLineEdit* netPhone_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* termsLink_ = nullptr;
    QLabel* netPhoneLink_ = nullptr;
    std::function<void(const QString&)> openLink_;
    StoppablePause pause_;
    bool busy_ = false;
};

}  // namespace velkor

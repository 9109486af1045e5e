/*
 * Tests SettingsDialog against a SettingsStore in a temporary directory and a RecordingBoard that
 * keeps its flags, counts ApplyLook calls and logs where each colour chooser starts. Check boxes
 * write their key and the board's flags at once. Colours and font size stay in the dialog until
 * Save writes them and applies the look. Cancel drops them and writes nothing.
 */
#include "board/ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "model/settings_store.h"

namespace velkor {
namespace {

class SettingsDialogTest : public ::testing::Test {
  protected:
    // The board the dialog changes, recorded; the colour chooser answers `answer`.
    class RecordingBoard : public SettingsDialog::Board {
      public:
        explicit RecordingBoard(SettingsDialogTest& test) : test_(test) {}
        DisplayFlags Flags() const override { return test_.flags; }
        void SetFlags(const DisplayFlags& f) override { test_.flags = f; }
        void ApplyLook() override { ++test_.looksApplied; }
        // Answers with whatever the test put in `answer`; an invalid QColor plays a cancelled
        // chooser.
        QColor ChooseColour(QColor start, QWidget*) override {
            test_.starts.push_back(start);
            return test_.answer;
        }

      private:
        SettingsDialogTest& test_;
    };
    // Reads from the kSetting section, with "-" as the fallback, so a key that was never written
    // shows as "-".
    std::string Setting(const char* key) { return settings.Read(settings::kSetting, key, "-"); }

    QTemporaryDir dir;
    // Members initialise in declaration order, so `dir` exists before the store builds its file
    // path inside it.
    SettingsStore settings{dir.filePath(QStringLiteral("Cfg.dat")).toStdString()};
    DisplayFlags flags;
    int looksApplied = 0;
    std::vector<QColor> starts;
    QColor answer;
    // Declared last, because the board refers back to the fixture's fields above.
    RecordingBoard board{*this};
};

TEST_F(SettingsDialogTest, OpensOnTheStoredLookWithTheDialogsDefaults) {
    SettingsDialog fresh(settings, board);
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("系统设置"));
    // The dialog's own defaults when the store holds no look: back colour (240, 255, 255), black
    // text, size 15, slider from 12 to 40.
    EXPECT_EQ(fresh.BackColour(), QColor(240, 255, 255));
    EXPECT_EQ(fresh.TextColour(), QColor(0, 0, 0));
    EXPECT_EQ(fresh.FontSize(), 15);
    EXPECT_EQ(fresh.SizeSlider()->minimum(), 12);
    EXPECT_EQ(fresh.SizeSlider()->maximum(), 40);
    EXPECT_EQ(fresh.Preview()->text(), QStringLiteral("物流信息演示"));
    EXPECT_TRUE(fresh.Box(settings::kInfoQQ)->isHidden());
    // Telephone and company come ticked from the board's flags even with their keys off.
    EXPECT_TRUE(fresh.Box(settings::kInfoTel)->isChecked());
    EXPECT_TRUE(fresh.Box(settings::kInfoTel2)->isChecked());
    EXPECT_FALSE(fresh.Box(settings::kInfoType)->isChecked());

    // Written values override those defaults for a dialog opened afterwards.
    settings.WriteSetting(settings::kFontColor, std::to_string(settings::Rgb(1, 2, 3)));
    settings.WriteSetting(settings::kFontSize, "28");
    settings.WriteSetting(settings::kSound, "1");
    SettingsDialog stored(settings, board);
    EXPECT_EQ(stored.TextColour(), QColor(1, 2, 3));
    EXPECT_EQ(stored.FontSize(), 28);
    EXPECT_TRUE(stored.Box(settings::kSound)->isChecked());
}

// Enter while typing a face name ends the typing; it neither opens a colour chooser nor
// saves or closes the dialog.
TEST_F(SettingsDialogTest, EnterInTheFaceBoxPressesNoButton) {
    SettingsDialog dialog(settings, board);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* typed = dialog.FaceBox()->lineEdit();
    ASSERT_NE(typed, nullptr);
    typed->setFocus();
    // Both Return and the keypad Enter are tried, since either could fire a default button.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(typed, key);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(looksApplied, 0);
    EXPECT_TRUE(dialog.isVisible());
    // No button is the default, so Enter has nothing to press.
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
}

// The inner scope destroys the dialog before the checks, so the store is read only after Cancel
// has closed it.
TEST_F(SettingsDialogTest, CheckBoxesWriteAtOnceAndCancelKeepsTheLook) {
    {
        SettingsDialog dialog(settings, board);
        dialog.Box(settings::kInfoType)->click();
        EXPECT_EQ(Setting(settings::kInfoType), "1");
        EXPECT_TRUE(flags.showType);
        dialog.Box(settings::kInfoTel)->click();
        // Telephone starts ticked from the board's flags, so one click unticks it and writes "0".
        EXPECT_EQ(Setting(settings::kInfoTel), "0");
        EXPECT_FALSE(flags.showTel);
        dialog.Box(settings::kSound2)->click();
        EXPECT_EQ(Setting(settings::kSound2), "1");

        answer = QColor(10, 20, 30);
        dialog.TextButton()->click();
        EXPECT_EQ(dialog.TextColour(), QColor(10, 20, 30));
        dialog.SizeSlider()->setValue(33);
        dialog.CancelButton()->click();
    }
    // "-" shows that the colour and size chosen before Cancel were never written.
    EXPECT_EQ(Setting(settings::kFontColor), "-");
    EXPECT_EQ(Setting(settings::kFontSize), "-");
    EXPECT_EQ(looksApplied, 0);
}

TEST_F(SettingsDialogTest, SaveWritesTheLookSettlesContactsAndAppliesIt) {
    SettingsDialog dialog(settings, board);
    answer = QColor(1, 2, 3);
    dialog.BackButton()->click();
    // The chooser opens on the current back colour.
    EXPECT_EQ(starts.back(), QColor(240, 255, 255));
    answer = QColor();  // a cancelled chooser changes nothing
    dialog.TextButton()->click();
    EXPECT_EQ(dialog.TextColour(), QColor(0, 0, 0));
    dialog.SizeSlider()->setValue(40);
    // The preview follows the slider at once, before any save.
    EXPECT_EQ(dialog.Preview()->font().pixelSize(), 40);
    dialog.Box(settings::kInfoTel)->click();
    dialog.Box(settings::kInfoTel2)->click();
    // Unticking both contact boxes does not hide contacts yet; that is settled only on Save.
    EXPECT_FALSE(flags.contactHidden);

    dialog.SaveButton()->click();
    EXPECT_EQ(Setting(settings::kBackColor), std::to_string(settings::Rgb(1, 2, 3)));
    // Black, left unchanged by the cancelled chooser, is stored as "0".
    EXPECT_EQ(Setting(settings::kFontColor), "0");
    EXPECT_EQ(Setting(settings::kFontSize), "40");
    EXPECT_EQ(Setting(settings::kFontType), "宋体");  // kept though it may not be installed
    EXPECT_TRUE(flags.contactHidden);                 // no contact column left
    EXPECT_EQ(looksApplied, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace velkor

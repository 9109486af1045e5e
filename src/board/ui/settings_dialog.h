#pragma once
// "系统设置": the board's colours and font with a live preview, and the display and sound
// switches. A check box writes its key at once and switches the board's matching flag;
// colours and font are written only by "保存", which then asks the board to apply the new
// look. "取消" leaves colours and font as they were.

#include <QColor>
#include <QDialog>

#include "model/display_flags.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace velkor {

class SettingsStore;

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    // What the dialog changes: the board's display switches and look.
    class Board {
      public:
        virtual ~Board() = default;
        // The display flags now, and their new value after a click or "保存".
        virtual DisplayFlags Flags() const = 0;
        virtual void SetFlags(const DisplayFlags& flags) = 0;
        // After "保存" has written the look.
        virtual void ApplyLook() = 0;
        // The colour chooser from that start colour; an invalid colour when cancelled.
        // QColorDialog; tests answer it.
        virtual QColor ChooseColour(QColor start, QWidget* over);
    };
    SettingsDialog(SettingsStore& settings, Board& board, QWidget* parent = nullptr);

    // The preview's current look.
    QColor BackColour() const { return back_; }
    QColor TextColour() const { return text_; }
    int FontSize() const;
    QString FontFace() const;

    QLabel* Preview() const { return preview_; }
    QSlider* SizeSlider() const { return size_; }
    QFontComboBox* FaceBox() const { return face_; }
    QCheckBox* Box(const char* key) const;  // by settings key
    QPushButton* BackButton() const { return backButton_; }
    QPushButton* TextButton() const { return textButton_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CancelButton() const { return cancel_; }

  private:
    void AddBox(const char* key, const QString& caption, bool extraTick);
    void OnBoxClicked(const char* key, bool on);
    void UpdatePreview();
    void Save();

    SettingsStore& settings_;
    Board& board_;
    QColor back_, text_;
    QLabel* preview_ = nullptr;
    QSlider* size_ = nullptr;
    QFontComboBox* face_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* textButton_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* boxes_ = nullptr;
    QString faceName_;
};

}  // namespace velkor

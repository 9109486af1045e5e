#pragma once
// A one-line label whose text never sets the width of the window holding it: a text longer
// than the room it gets ends in "…", and its tooltip then holds the whole text.

#include <QLabel>

namespace velkor {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text, and the tooltip that goes with it.
    void SetText(const QString& text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // Whether the text is shown shortened at the present width.
    bool Elided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void UpdateToolTip();
};

}  // namespace velkor

#pragma once
// The one way the client shows a message: ownerless boxes before the main window exists
// (ShowMessage), the main window's notice box afterwards (ShowNotice). Every text shown is
// kept, so tests read what the user would have seen.
//
// Without a screen to show a box on (offscreen or minimal platform, or VELKOR_NOTICES=stderr)
// nothing waits for a click: the text goes to standard error instead.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace velkor {

class Notifier : public QObject {
    Q_OBJECT

  public:
    explicit Notifier(QObject* parent = nullptr);

    // Ownerless box captioned "提示" with one OK button.
    void ShowMessage(const QString& text);
    // The main window's modal notice "提示" with the one button "确定"; kept as the last
    // notice. owner may be null before the main window exists. A notice about another window
    // (a chat) opens over that window, so the main window is not raised over it.
    void ShowNotice(const QString& text, QWidget* over = nullptr);
    void SetNoticeOwner(QWidget* owner) { owner_ = owner; }

    QString LastNotice() const { return lastNotice_; }
    // Everything shown so far, in order.
    const QStringList& Shown() const { return shown_; }
    void ClearShown() { shown_.clear(); }

    // false: never open a box (no screen, or a test that reads Shown()).
    bool Interactive() const { return interactive_; }
    void SetInteractive(bool on) { interactive_ = on; }

  signals:
    void shown(const QString& text);

  private:
    void Record(const QString& text);

    QPointer<QWidget> owner_;
    QString lastNotice_;
    QStringList shown_;
    bool interactive_;
};

}  // namespace velkor

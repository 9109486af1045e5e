/*
 * Every text first goes through Record, which keeps it in shown_, writes it to standard error when
 * no box may open, and emits shown. Only then, and only while interactive_ is set, do ShowMessage
 * and ShowNotice open a modal box and wait in exec until it closes. interactive_ starts from
 * ScreenAvailable, and SetInteractive may change it later.
 */
#include "shell/notifier.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace velkor {
namespace {

// False when VELKOR_NOTICES is "stderr" or the platform is offscreen or minimal, where a box would
// wait for a click nobody can give.
bool ScreenAvailable() {
    if (qEnvironmentVariable("VELKOR_NOTICES") == QLatin1String("stderr")) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

Notifier::Notifier(QObject* parent) : QObject(parent), interactive_(ScreenAvailable()) {}

void Notifier::Record(const QString& text) {
    shown_.append(text);
    if (!interactive_) {
        // Flushed at once, so the line is out before the next step runs.
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
    emit shown(text);
}

void Notifier::ShowMessage(const QString& text) {
    Record(text);
    if (!interactive_) return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // notices often carry a member's or the server's words
    box.exec();
}

void Notifier::ShowNotice(const QString& text, QWidget* over) {
    lastNotice_ = text;
    Record(text);
    if (!interactive_) return;
    // owner_ is a QPointer, so a deleted owner reads as null and the box then opens without a
    // parent.
    QMessageBox box(over != nullptr ? over->window() : owner_.data());
    box.setWindowTitle(QStringLiteral("提示"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // The login dialog stays on top; a notice about it must not open behind it.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

}  // namespace velkor

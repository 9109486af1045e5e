#pragma once
// Objects that belong to the UI thread check it in debug builds: a call from a worker is a
// bug that would otherwise show up as a rare crash far from its cause.

#include <QCoreApplication>
#include <QThread>

namespace velkor {

inline bool OnUiThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace velkor

#define VELKOR_ASSERT_UI_THREAD() \
    Q_ASSERT_X(::velkor::OnUiThread(), Q_FUNC_INFO, "called off the UI thread")

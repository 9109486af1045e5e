#pragma once
// Entries that modules add to a top-level menu that ends in a closing group (the System menu
// keeps "退出程序" last, below a separator): they go above that group.

#include <QAction>
#include <QMenu>

namespace velkor {

inline QAction* AddAboveClosingGroup(QMenu* menu, const QString& text) {
    QAction* before = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) before = action;
    }
    auto* action = new QAction(text, menu);
    menu->insertAction(before, action);
    return action;
}

}  // namespace velkor

#pragma once
// The main window's top-level menus, in their order on the menu bar. The shell builds them
// all; modules add their entries to a menu by id. A menu without entries stays hidden.

#include <array>
#include <string_view>

namespace velkor {

enum class MenuId {
    System,     // 系统
    View,       // 查看
    Search,     // 搜索
    Publish,    // 发布
    Tools,      // 常用工具
    Terminals,  // 码头信息
    Admin,      // 系统管理
};

struct MenuEntry {
    MenuId id;
    std::string_view caption;
};

inline constexpr std::array<MenuEntry, 7> kMenuBar = {{
    {MenuId::System, "系统(&S)"},
    {MenuId::View, "查看(&V)"},
    {MenuId::Search, "搜索(&F)"},
    {MenuId::Publish, "发布(&P)"},
    {MenuId::Tools, "常用工具(&T)"},
    {MenuId::Terminals, "码头信息(&M)"},
    {MenuId::Admin, "系统管理(&D)"},
}};

}  // namespace velkor

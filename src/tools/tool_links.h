#pragma once
// What each entry of the tools and terminal menus opens: an outside page in the system
// browser, a page of the portal host, a desktop program, or nothing.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

enum class ToolAction {
    OutsidePage,  // target is a full address
    PortalPage,   // target is a path on the portal host
    Program,      // target names a desktop program (ProgramKind)
    Nothing,
};

struct ToolEntry {
    std::string_view caption;
    ToolAction action;
    std::string_view target;
};

// "常用工具(&T)", in menu order.
std::span<const ToolEntry> ToolMenuEntries();

struct TerminalPage {
    std::string_view caption;
    std::string_view url;
};

struct TerminalMenu {
    std::string_view caption;
    std::span<const TerminalPage> pages;
};

// "码头信息(&M)": the terminal submenus in menu order, then the last entry.
std::span<const TerminalMenu> TerminalMenus();
TerminalPage PortNavigationPage();

// The desktop programs that stand in for the calculator, notepad and address book.
inline constexpr std::string_view kCalculator = "calculator";
inline constexpr std::string_view kTextEditor = "text-editor";
inline constexpr std::string_view kAddressBook = "address-book";

// Command lines to try for a program, in order of preference; empty for an unknown kind.
std::vector<std::vector<std::string>> ProgramCandidates(std::string_view kind);

// The first candidate whose program is an executable file in one of the directories of
// pathList (":"-separated, like $PATH), with the program replaced by its full path; empty
// when none is installed.
std::vector<std::string> FindProgram(std::string_view kind, std::string_view pathList);

}  // namespace velkor

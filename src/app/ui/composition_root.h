#pragma once
// The one place that knows every module: it builds the main window with the modules of every
// subsystem, in the order they are installed and told of the login.

#include <functional>
#include <memory>
#include <vector>

#include "shell/window_module.h"

namespace velkor {

class Application;
class FeedClock;
class MainWindow;

// The pauses of the lists' runs (new notices drifting in over 25 s): tests pass a faster
// clock; unset gives the real one.
using FeedClockMaker = std::function<std::unique_ptr<FeedClock>()>;

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules(const FeedClockMaker& clocks = {});
std::unique_ptr<MainWindow> CreateMainWindow(Application& app, const FeedClockMaker& clocks = {});
// The login dialog's "注册会员" opens the registration dialog over it.
void ConnectRegistration(MainWindow& window, Application& app);

// Creates the main window, runs the event loop until the program quits and stops the
// session; returns the loop's code.
int RunMainWindow(Application& app);

}  // namespace velkor

#pragma once
// The one place that knows every module: it builds the main window with the modules of every
// subsystem, in the order they are installed and told of the login.

#include <memory>
#include <vector>

#include "shell/window_module.h"

namespace velkor {

class Application;
class MainWindow;

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules();
std::unique_ptr<MainWindow> CreateMainWindow(Application& app);
// The login dialog's "注册会员" opens the registration dialog over it.
void ConnectRegistration(MainWindow& window, Application& app);

// Creates the main window, runs the event loop until the program quits and stops the
// session; returns the loop's code.
int RunMainWindow(Application& app);

}  // namespace velkor

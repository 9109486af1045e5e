#pragma once
// A subsystem's part of the main window. The composition root creates the modules; the
// window installs them in that order at start, tells them of the login in the same order,
// and shuts them down in the reverse order on the one way out.

namespace velkor {

class WindowContext;

class WindowModule {
  public:
    virtual ~WindowModule() = default;

    // Before the login: widgets, menu entries, toolbar buttons, timers. The context outlives
    // the module.
    virtual void Install(WindowContext& context) = 0;

    // After a successful login, before the window is shown.
    virtual void OnLogin() {}

    // The member is leaving and the transport is still open: the last requests of the
    // session (bounded: a peer that does not answer must not hold the exit). Runs once,
    // before Shutdown, and only after a login.
    virtual void Leave() {}
    // On the way out, after the window's timers have stopped and while the session is still
    // known (a logged-in member may be announced offline here): ends every run and joins
    // its threads. Runs once; the destructor must cope with it not having run.
    virtual void Shutdown() {}
};

}  // namespace velkor

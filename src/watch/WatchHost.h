#pragma once
// What the browser watchers need of the main window. frmMain implements it.

#include <string>

namespace watch {

class WatchHost {
public:
    virtual void SetStatus(const std::string& a_sStatus) = 0;
    virtual bool IsPaused() const = 0;             // m_bPaused
    virtual int AutoJumpValue() const = 0;         // chkAutoJump: 0 clear, 1 ticked, 2 grey
    virtual void DoEvents() = 0;                   // let pending events run
    virtual bool IsMainWindowVisible() const = 0;  // start-up is over once it is shown

    // The active page boxes. Setting the title runs txtActive's change handler. The profile of
    // the page they show (-1: none) is set first: the title names it when the bar shows another.
    virtual void SetActiveProfile(int a_iProfile) { static_cast<void>(a_iProfile); }
    virtual void SetActiveTitle(const std::string& text) = 0;
    virtual std::string ActiveTitle() const = 0;
    virtual void SetActiveURL(const std::string& text) = 0;
    virtual std::string ActiveURL() const = 0;
    virtual void SetCookieImageVisible(bool visible) = 0;
    virtual void SetCookieTooltip(const std::string& text) = 0;

    // IEHolder_UpdateShortcut: redraw the first shortcut row whose address matches.
    virtual void IEHolder_UpdateShortcut(int a_iIndex, const std::string& a_sURL) = 0;

protected:
    ~WatchHost() = default;
};

}  // namespace watch

#ifndef HW_WAITCURSOR_H
#define HW_WAITCURSOR_H

// Shows the wait cursor for as long as it lives, where there is a screen
// to show it on (nothing in a program without a GUI application, nor on a
// thread other than the GUI thread).
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Whether one is up now; may be asked from any thread.
    static bool anyShown();

private:
    bool m_shown = false;
};

#endif

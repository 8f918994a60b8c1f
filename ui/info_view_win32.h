// The information view: a text (HTML or plain) shown over a dialog control by the
// system's web browser control, hosted in a child window of our own, or as plain text in
// the control itself when the browser cannot show it.
#pragma once

#include <windows.h>

class BrowserSite;
struct IWebBrowser2;

class InfoView {
public:
    InfoView() = default;
    ~InfoView();  // ends OLE when this view started it
    InfoView(const InfoView&) = delete;
    InfoView& operator=(const InfoView&) = delete;

    // Shows `text` (ANSI, the caller keeps it) over `control`: by the browser, else as
    // plain text in the control. A second call replaces the first.
    void Show(HINSTANCE instance, HWND control, const char* text);
    // Takes the browser away; the covered control stays hidden.
    void Hide();
    // From now on the plain-text fallback is used.
    void DisableBrowser() { browserDisabled = true; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onCreate(HWND window);
    void onDestroy();
    void loadContent();
    void showPlain(HWND control);

    HINSTANCE instance = nullptr;
    HWND hostWindow = nullptr;
    BrowserSite* site = nullptr;
    IWebBrowser2* browser = nullptr;
    const char* text = nullptr;
    bool oleStarted = false;
    bool loaded = false;
    bool browserDisabled = false;
};

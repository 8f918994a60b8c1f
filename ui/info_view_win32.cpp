// The information view on Windows: the browser control in a window of class
// "KivHtmlClassName", its container site, loading the document from memory, and the
// plain-text fallback.
#include "ui/info_view_win32.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>
#include <string.h>

#include "base/memory.h"
#include "base/os.h"
#include "base/strings.h"
#include "ui/com_ref_win32.h"
#include "ui/html_text.h"

namespace {

// Show registers this class with procedure and passes the view as the creation parameter of each
// host window.
constexpr char kClassName[] = "KivHtmlClassName";
// How long loadContent serves messages while waiting for the browser's document, measured with
// GetTickCount.
constexpr DWORD kDocumentWait = 10000;  // milliseconds

// Windows 95 cannot show UTF-8 pages; every later system can.
bool supportsUtf8Pages() {
    OSVERSIONINFOA info = {};
    // GetVersionExA needs the structure size set first. If the query fails, UTF-8 pages are
    // assumed to work.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return true;
    // False only for VER_PLATFORM_WIN32_WINDOWS systems below this build; the NT platform always
    // gets true.
    return !(info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && LOWORD(info.dwBuildNumber) < 1998);
}

}  // namespace

// The container through which the browser control talks to us. It answers the questions
// an in-place control asks and declines the rest; one reference count for all its faces.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDispatch {
public:
    // The count starts at 1, the reference that onCreate's new gives to InfoView::site and that
    // onDestroy releases.
    explicit BrowserSite(HWND host) : window(host) {}

    STDMETHODIMP QueryInterface(REFIID id, void** result) override {
        if (result == nullptr) return E_POINTER;
        // Each face is a cast of this and all share refCount. IUnknown maps to the client-site
        // face, so every query for IUnknown yields the same pointer.
        if (IsEqualIID(id, IID_IOleClientSite) || IsEqualIID(id, IID_IUnknown)) {
            *result = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(id, IID_IOleInPlaceSite)) {
            *result = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(id, IID_IOleInPlaceFrame)) {
            *result = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(id, IID_IDispatch)) {
            *result = static_cast<IDispatch*>(this);
        } else {
            *result = nullptr;
            return E_NOINTERFACE;
        }
        // A successful query adds a reference, as QueryInterface must.
        refCount++;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refCount; }
    STDMETHODIMP_(ULONG) Release() override {
        // When the last reference goes, a control the site still holds is released before the site
        // deletes itself. closeControl normally leaves control null by then.
        if (--refCount != 0) return refCount;
        if (control != nullptr) control->Release();
        delete this;
        return 0;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the site's and the frame's face
    STDMETHODIMP GetWindow(HWND* result) override {
        // Once the host window is gone, the site reports S_FALSE instead of handing out a dead
        // handle.
        if (!IsWindow(window)) return S_FALSE;
        *result = window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  LPRECT position, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame handed back is this object's own frame face, with a reference added for the
        // caller. No separate document window is offered.
        AddRef();
        *document = nullptr;
        RECT client = {};
        // Both the position and the clip are the host window's whole client area.
        GetClientRect(window, &client);
        *position = client;
        *clip = client;
        // cb is filled in because the frame information structure is identified by its size.
        info->cb = sizeof(OLEINPLACEFRAMEINFO);
        info->fMDIApp = FALSE;
        info->hwndFrame = window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

    // IDispatch: asked for ambient properties, it knows none.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        // Every name is reported unknown, and ids[0] is still set to DISPID_UNKNOWN.
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        // Every property request fails, so the control learns no ambient property from this site.
        return DISP_E_MEMBERNOTFOUND;
    }

    // Closes and releases the control.
    void closeControl() {
        // Returns at once when there is no control, so a second call, or a site whose control was
        // never created, does nothing.
        if (control == nullptr) return;
        if (ComRef<IOleObject> object; object.query(control, IID_IOleObject)) {
            // Closed without saving, then detached from this site before the site's references go.
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
        }
        if (ComRef<IOleInPlaceObject> inPlace; inPlace.query(control, IID_IOleInPlaceObject)) {
            // UI deactivation comes before in-place deactivation.
            inPlace->UIDeactivate();
            inPlace->InPlaceDeactivate();
        }
        // The reference from CoCreateInstance is released last, after the queried interfaces used
        // it. The holders above have already released their own references at the end of their
        // scopes.
        control->Release();
        control = nullptr;
    }

    ULONG refCount = 1;
    // The host window the control lives in; GetWindow, GetWindowContext and DoVerb hand it out.
    HWND window;
    // The control's IUnknown from CoCreateInstance. The site owns this reference until
    // closeControl or the last Release.
    IUnknown* control = nullptr;
    // The control's rectangle in the host window. It stays all zeros until WM_SIZE fills it, and
    // DoVerb and SetObjectRects read it.
    RECT rect = {};

private:
    // A private destructor: a site is destroyed only through Release.
    ~BrowserSite() = default;
};

InfoView::~InfoView() {
    // Balances the one successful OleInitialize this view made.
    if (oleStarted) OleUninitialize();
}

void InfoView::Show(HINSTANCE module, HWND control, const char* shown) {
    if (!oleStarted) {
        // oleStarted records only a successful OleInitialize, so after a failure the next Show
        // tries again and calls InitCommonControls once more.
        oleStarted = SUCCEEDED(OleInitialize(nullptr));
        InitCommonControls();
    }
    loaded = false;
    // The given control stays hidden while the browser is tried. showPlain shows it again when the
    // browser fails.
    ShowWindow(control, SW_HIDE);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    // RegisterClassA's result is ignored, so a class already registered by an earlier view does
    // not stop the view.
    RegisterClassA(&windowClass);  // already there from an earlier view: fine
    instance = module;
    // Both must be set before CreateWindowExA, whose WM_CREATE runs onCreate and through it
    // loadContent, which reads text.
    text = shown;

    const HWND parent = GetParent(control);
    RECT rect;
    GetWindowRect(control, &rect);
    // The control's screen rectangle is converted to the parent's client coordinates; the two
    // corners are passed as two POINTs.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    // Any earlier host window is destroyed first. The new one sits one pixel inside the control's
    // left and right edges, at its full height.
    Hide();
    // The creation handler builds the browser and loads the document.
    hostWindow = CreateWindowExA(0, kClassName, "", WS_CHILD, rect.left + 1, rect.top,
                                 rect.right - rect.left - 2, rect.bottom - rect.top, parent,
                                 nullptr, module, this);
    // CreateWindowExA returns only after WM_CREATE has run, so loaded already tells whether the
    // document arrived.
    if (hostWindow != nullptr) {
        ShowWindow(hostWindow, SW_SHOW);
        UpdateWindow(hostWindow);
    }
    if (loaded) return;
    // Destroying the host runs onDestroy, which releases the browser and the site before the plain
    // text is shown.
    Hide();
    showPlain(control);
}

// The control shows the text's plain rendering, the same for HTML and for plain text.
void InfoView::showPlain(HWND control) {
    ShowWindow(control, SW_SHOW);
    const size_t length = StringLength(text);
    char* html = static_cast<char*>(MemAlloc(htmlCapacity(length)));
    // Without memory, the control stays visible with whatever text it already had.
    if (html == nullptr) return;
    memcpy(html, text, length + 1);
    // Plain text is turned into HTML and then back, so that blank lines and runs of spaces come
    // out the same way as in an HTML text.
    if (!HasClosingTag(html)) TextToHtml(html);
    if (char* plain = HtmlToPlain(html)) {
        SetWindowTextA(control, plain);
        MemFree(plain);
    }
    MemFree(html);
}

void InfoView::Hide() {
    // DestroyWindow sends WM_DESTROY, whose onDestroy already clears hostWindow. Clearing it here
    // also covers a call with no window.
    if (hostWindow != nullptr) DestroyWindow(hostWindow);
    hostWindow = nullptr;
}

LRESULT CALLBACK InfoView::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // WM_NCCREATE carries the creation parameter, Show's this. Storing it lets every later
        // message find the view; messages before it find null.
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    InfoView* view = reinterpret_cast<InfoView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (view != nullptr) {
        switch (message) {
            case WM_CREATE:
                view->onCreate(window);
                break;
            case WM_DESTROY:
                view->onDestroy();
                break;
            case WM_SIZE:
                if (view->site != nullptr && view->site->control != nullptr) {
                    // WM_SIZE packs the new client width and height into lParam. The rectangle is
                    // kept in the site because SetObjectRects receives pointers to it.
                    view->site->rect = {0, 0, LOWORD(lParam), HIWORD(lParam)};
                    ComRef<IOleInPlaceObject> inPlace;
                    if (inPlace.query(view->site->control, IID_IOleInPlaceObject)) {
                        inPlace->SetObjectRects(&view->site->rect, &view->site->rect);
                    }
                }
                break;
        }
    }
    // Every message also reaches DefWindowProcA, which among other things lets WM_NCCREATE return
    // the value creation needs to go on.
    return DefWindowProcA(window, message, wParam, lParam);
}

// Any failure leaves the browser absent, and Show falls back to the plain text.
void InfoView::onCreate(HWND window) {
    const int nt = os::NtVersion();
    // browserDisabled, or an os::NtVersion value from 1 to 4, skips the browser. loaded then stays
    // false and Show falls back.
    if (browserDisabled || (nt >= 1 && nt <= 4)) return;
    // The site exists before the control, so every later early return still leaves onDestroy a
    // site to release.
    site = new BrowserSite(window);
    CLSID id;
    // CLSIDFromString also accepts this ProgID and resolves it through the registry.
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(L"Shell.Explorer"), &id)) ||
        FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, reinterpret_cast<void**>(&site->control)))) {
        // Reset so that closeControl and WM_SIZE see no control.
        site->control = nullptr;
        return;
    }
    if (ComRef<IOleObject> object; object.query(site->control, IID_IOleObject)) {
        // The control gets its client site and is initialised empty before any activation verb
        // runs.
        object->SetClientSite(site);
        ComRef<IPersistStreamInit> persist;
        if (persist.query(site->control, IID_IPersistStreamInit)) persist->InitNew();
    }
    if (ComRef<IOleObject> object; object.query(site->control, IID_IOleObject)) {
        const LONG verbs[] = {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE};
        // In-place activation, showing and UI activation, in that order, each into the host window
        // at site->rect.
        for (const LONG verb : verbs) object->DoVerb(verb, nullptr, site, 0, window, &site->rect);
    }
    if (FAILED(
            site->control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
        browser = nullptr;
        return;
    }
    // Offline mode is set before anything is loaded into the browser.
    browser->put_Offline(VARIANT_TRUE);
    loadContent();
}

void InfoView::loadContent() {
    if (browser == nullptr) return;
    VARIANT empty;
    VariantInit(&empty);
    BSTR blank = SysAllocString(L"about:blank");
    // Navigating to about:blank gives the browser an empty document, which the loop below waits
    // for and then fills from the stream.
    browser->Navigate(blank, &empty, &empty, &empty, &empty);
    SysFreeString(blank);

    const size_t length = StringLength(text);
    // A zero-filled block of htmlCapacity, as assembleDocument requires. Once the stream exists,
    // the stream owns the block.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, htmlCapacity(length));
    if (block == nullptr) return;
    char* document = static_cast<char*>(GlobalLock(block));
    const size_t size =
        document != nullptr ? assembleDocument(text, supportsUtf8Pages(), document) : 0;
    GlobalUnlock(block);
    IStream* created;
    // A size of 0 means the lock failed. With TRUE the stream frees the block when it is released;
    // until a stream exists, the block is freed here.
    if (size == 0 || FAILED(CreateStreamOnHGlobal(block, TRUE, &created))) {
        GlobalFree(block);
        return;
    }
    // The holder takes over the stream's creation reference and releases it when loadContent
    // returns.
    const ComRef<IStream> stream(created);
    ULARGE_INTEGER streamSize;
    streamSize.QuadPart = size;
    // The stream starts as large as the block. Cutting it to the document's length keeps the zero
    // tail out of the load.
    stream->SetSize(streamSize);

    // The document comes while the window's messages are served; a browser that never
    // delivers one is given up after the wait, and the plain text is shown instead.
    IDispatch* delivered = nullptr;
    const DWORD start = GetTickCount();
    while (FAILED(browser->get_Document(&delivered)) || delivered == nullptr) {
        // A failed call and a null document both mean not ready yet. delivered is reset so that a
        // failed call leaves nothing behind.
        delivered = nullptr;
        // Unsigned subtraction keeps the elapsed time right across a wrap of GetTickCount.
        if (GetTickCount() - start > kDocumentWait) break;
        MSG message;
        // PeekMessageA with PM_NOREMOVE only checks that a message is waiting, so GetMessageA does
        // not block. A result of 0 or less is not dispatched.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) &&
            GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            // Waits up to 10 ms or until input arrives, so the loop does not spin.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // page takes over the document's reference; it is null when the wait ran out.
    const ComRef<IDispatch> page(delivered);
    if (ComRef<IPersistStreamInit> persist;
        page && persist.query(page.get(), IID_IPersistStreamInit)) {
        // The page is initialised empty and then loaded from the stream. loaded tells Show whether
        // to fall back to plain text.
        loaded = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream.get()));
    }
}

// The host window goes with its dialog too; the view then forgets it.
void InfoView::onDestroy() {
    // The window is already being destroyed, so it is forgotten without calling DestroyWindow.
    hostWindow = nullptr;
    if (browser != nullptr) browser->Release();
    browser = nullptr;
    if (site != nullptr) {
        // The control is deactivated and released before the site's own reference from onCreate
        // goes. References the control still holds keep the site alive until they are released.
        site->closeControl();
        site->Release();
        site = nullptr;
    }
}

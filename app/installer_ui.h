// What the installation needs from its user interface: the log, the progress, the
// prompts. The dialogs implement it on Windows; a headless implementation serves the
// native build and the tests.
#pragma once

#include <stdint.h>

#include "extract/extract_callbacks.h"

class InstallFlow;

// The extraction's callbacks as the user answers them: announceFile logs "Extrahuji %s"
// (or "Vynechávám %s") and lets the window run; reportProgress moves the bar; askPassword
// is false when the user cancels the question (an interface that cannot ask gives an empty
// password instead). What an answer means for the run (a Cancel stops it, one password
// serves it) the flow records: the interface never touches the run's state.
class InstallerUi : public ExtractCallbacks {
public:
    // One log line, normal or error.
    virtual void appendLog(const char* text, bool isError) = 0;
    virtual void pumpOneMessage() = 0;
    // A write failed: true to try again.
    virtual bool askRetryWrite(const char* name) = 0;
    // A fatal error ends the run: show the log until the user closes it. Without a script
    // (`scriptRead` false) and with nothing logged the dialog closes at once.
    virtual void finishAfterFatalError(bool scriptRead) = 0;
    // Whether the information area has become the log (a line was logged into it).
    virtual bool logShown() = 0;

    // The start dialog as a whole: its commands drive `flow` (app/install_flow.h); returns
    // when the dialog has ended.
    virtual void runStartDialog(InstallFlow& flow) = 0;
    // The start dialog's caption.
    virtual void setCaption(const char* text) = 0;
    // The destination field: its text, the entries of its drop-down list, and its text
    // as the user left it (at most capacity - 1 characters).
    virtual void setDestination(const char* text) = 0;
    virtual void addDestinationChoice(const char* text) = 0;
    virtual void getDestination(char* out, int capacity) = 0;
    // The user may no longer change the destination: the field, and with `browseToo`
    // the browse button.
    virtual void lockDestination(bool browseToo) = 0;
    // The information text (HTML or plain) in the information area; empty clears it.
    virtual void showInformation(const char* text) = 0;
    // The licence step with its caption (empty: the usual one) and text; true accepted.
    // `tempMode`: the installation runs from a temporary folder.
    virtual bool runLicense(const char* caption, const char* text, bool tempMode) = 0;
    // A question with Yes and No over the start dialog; true for Yes.
    virtual bool askYesNo(const char* question, const char* caption) = 0;
    // A warning message box with the error caption.
    virtual void showWarning(const char* text) = 0;
    // A message box with information, before the start dialog exists.
    virtual void showMessage(const char* text, const char* caption) = 0;
    // The Install button becomes Close.
    virtual void offerClose() = 0;
    // While the installation runs, only Cancel acts.
    virtual void setInstalling(bool installing) = 0;
    // Around a started program that is waited for: hides the window when it is visible
    // (true then), and shows it again.
    virtual bool hideWindow() = 0;
    virtual void showWindow() = 0;
    // After the Setup pass: what the dialogs kept for the whole run (the information
    // views with their OLE, the libraries of the controls) is released.
    virtual void releaseResources() = 0;

protected:
    ~InstallerUi() = default;
};

// The user interface of this platform (ui/): the start dialog on Windows (hidden while a
// silent run goes well), the headless one elsewhere; its texts come from the messages
// block of `programPath`.
InstallerUi& platformUi(const char* programPath);

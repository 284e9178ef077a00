#include "app/vcloserequests.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/modalhook.h>
#include <wx/window.h>

namespace VGE {

namespace {

// The pipe is made once and kept for the life of the process: a handler that read the write
// end just before a close could otherwise write into whatever file took its number next.
std::atomic<int> writeEnd{ -1 };
int readEnd = -1;
std::atomic<bool> receiving{ false };

// main thread only
bool pending = false;
bool closing = false;
wxEventLoopSource *watch = nullptr;

void Drain() {
	char bytes[64];
	while ( read( readEnd, bytes, sizeof( bytes ) ) > 0 ) {
	}
}

class PipeReader : public wxEventLoopSourceHandler {
public:
	void OnReadWaiting() override {
		Drain();
		if ( receiving.load() && !closing ) {
			pending = true;
			wxWakeUpIdle();
		}
	}
	void OnWriteWaiting() override {}
	void OnExceptionWaiting() override {}
};
PipeReader reader;

// While a modal dialog is open the close box of the window below it does nothing (the toolkit
// ignores it), and the code that opened the dialog still runs on the window: a close now could
// delete the window under it. The toolkit tells its hooks of every modal dialog, its own
// native ones (the file dialog) included.
class ModalDialogs : public wxModalDialogHook {
public:
	bool IsOpen() const { return open > 0; }

protected:
	int Enter( wxDialog * ) override {
		++open;
		return wxID_NONE;
	}
	void Exit( wxDialog * ) override { --open; }

private:
	int open = 0;
};
std::unique_ptr<ModalDialogs> modalDialogs; // while receiving

// At idle time, not inside whatever handler the pipe's wake-up interrupted; once no modal
// dialog holds the program, as its close box would answer only then.
void OnIdle( wxIdleEvent &event ) {
	event.Skip();
	if ( !pending || closing ) {
		return;
	}
	wxWindow *top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
	if ( top == nullptr || top->IsBeingDeleted() ) {
		pending = false;
		return;
	}
	if ( !top->IsEnabled() || ( modalDialogs != nullptr && modalDialogs->IsOpen() ) ) {
		return;
	}
	pending = false;
	closing = true;
	top->Close( false );
	closing = false;
}

bool MakePipe() {
	if ( writeEnd.load() >= 0 ) {
		return true;
	}
	int ends[2];
	if ( pipe2( ends, O_CLOEXEC | O_NONBLOCK ) != 0 ) {
		return false;
	}
	readEnd = ends[0];
	writeEnd.store( ends[1] );
	return true;
}

} // namespace

// Only calls a signal handler may make: a full pipe already holds a request, which is enough.
bool VCloseRequests::Post() {
	if ( !receiving.load() ) {
		return false;
	}
	const int end = writeEnd.load();
	if ( end < 0 ) {
		return false;
	}
	const char byte = 1;
	const int kept = errno;
	[[maybe_unused]] const ssize_t written = write( end, &byte, 1 );
	errno = kept;
	return true;
}

bool VCloseRequests::Open( const char **why ) {
	const char *unused = nullptr;
	const char *&reason = why != nullptr ? *why : unused;
	if ( receiving.load() ) {
		return true;
	}
	if ( wxTheApp == nullptr ) {
		reason = "the program has no application object yet";
		return false;
	}
	if ( !MakePipe() ) {
		reason = std::strerror( errno );
		return false;
	}
	Drain();
	watch = wxEventLoopBase::AddSourceForFD( readEnd, &reader, wxEVENT_SOURCE_INPUT );
	if ( watch == nullptr ) {
		reason = "the main loop cannot watch a pipe";
		return false;
	}
	pending = false;
	closing = false;
	modalDialogs = std::make_unique<ModalDialogs>();
	modalDialogs->Register();
	wxTheApp->Bind( wxEVT_IDLE, &OnIdle );
	receiving.store( true );
	return true;
}

void VCloseRequests::Close() {
	if ( !receiving.load() ) {
		return;
	}
	receiving.store( false );
	if ( wxTheApp != nullptr ) {
		wxTheApp->Unbind( wxEVT_IDLE, &OnIdle );
	}
	modalDialogs.reset();
	delete watch;
	watch = nullptr;
	pending = false;
}

bool VCloseRequests::IsOpen() {
	return receiving.load();
}

} // namespace VGE

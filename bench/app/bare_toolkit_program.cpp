// The baseline of the start-up benchmark: a GUI toolkit program that starts and ends at once.
#include <wx/app.h>

class BareApp : public wxApp {
public:
	bool OnInit() override { return false; }
};

wxIMPLEMENT_APP( BareApp );

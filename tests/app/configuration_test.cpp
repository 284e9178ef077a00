// The configuration dialog as a real window, on the X server's display and on fake displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>

#include "app/vconfiguration.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/filesizelimit.h"

namespace VGE {
namespace {

bool Passes() {
	return true;
}
bool Fails() {
	return false;
}
VRenderer *NoRenderer( bool ) {
	return nullptr;
}
VPhysicsInterface *NoPhysics() {
	return nullptr;
}

const VRendererEntry kRenderers[] = {
	{ "DirectX 11 FS 11", Passes, NoRenderer },
	{ "DirectX 11 FS 10", Fails, NoRenderer },
	{ "DirectX 11 FS 9.3", Passes, NoRenderer },
};
const VPhysicsEntry kPhysics[] = {
	{ "PhysX", Passes, NoPhysics },
	{ "Broken", Fails, NoPhysics },
};

class FakeDisplays : public VDisplays {
public:
	struct Display {
		wxString name;
		bool primary;
		std::vector<wxVideoMode> modes;
	};
	std::vector<Display> list;

	unsigned GetCount() override { return static_cast<unsigned>( list.size() ); }
	wxString GetName( unsigned i ) override { return list.at( i ).name; }
	bool IsPrimary( unsigned i ) override { return list.at( i ).primary; }
	std::vector<wxVideoMode> GetModes( unsigned i ) override { return list.at( i ).modes; }
	bool ChangeMode( unsigned, const wxVideoMode & ) override { return false; }
};

void Click( wxDialog &dialog, int id ) {
	wxWindow *button = dialog.FindWindow( id );
	ASSERT_NE( button, nullptr );
	wxCommandEvent click( wxEVT_BUTTON, id );
	click.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( click );
}

void ChooseAdapter( VConfiguration &dialog, int index ) {
	wxComboBox *box = dialog.GetAdapterBox();
	box->SetSelection( index );
	wxCommandEvent chosen( wxEVT_COMBOBOX, VConfiguration::kAdapterId );
	chosen.SetInt( index );
	chosen.SetEventObject( box );
	box->GetEventHandler()->ProcessEvent( chosen );
}

std::vector<wxString> Items( wxComboBox *box ) {
	std::vector<wxString> items;
	for ( unsigned i = 0; i < box->GetCount(); ++i ) {
		items.push_back( box->GetString( i ) );
	}
	return items;
}

void StoreMode( int width, int height, int depth, int refresh ) {
	VSettings settings;
	settings.Write( VSettingKey::kScreenWidth, width );
	settings.Write( VSettingKey::kScreenHeight, height );
	settings.Write( VSettingKey::kScreenDepth, depth );
	settings.Write( VSettingKey::kScreenRefresh, refresh );
}

class Configuration : public testing::Test {
protected:
	void SetUp() override {
		AppTest::FreshStore();
		VSettings::GetConfig()->SetRecordDefaults( true );
	}
	void TearDown() override { AppTest::FreshStore(); }
};

TEST_F( Configuration, ModalDialogShowsDefaultsAndStoresNineKeysOnSave ) {
	wxString firstMode;
	int saveMode = -1;
	{
		VConfiguration dialog( GetToolkitDisplays(), kRenderers, GetPhysicsTable() );
		wxTheApp->CallAfter( [&] {
			EXPECT_TRUE( dialog.IsShown() );
			EXPECT_EQ( dialog.GetTitle(), "Configurations" );
			EXPECT_EQ( dialog.GetPhysicsBox()->GetValue(), "PhysX" );
			EXPECT_EQ( Items( dialog.GetRendererBox() ), ( std::vector<wxString>{ "DirectX 11 FS 11", "DirectX 11 FS 9.3" } ) );
			EXPECT_EQ( dialog.GetRendererBox()->GetValue(), "DirectX 11 FS 11" );
			// Xvfb's one display, which lists its own size at every pixmap depth (down to 1 bit),
			// refresh unknown: the colour modes are offered, after the mode the client opens at,
			// which is shown.
			EXPECT_EQ( dialog.GetAdapterBox()->GetSelection(), 0 );
			wxComboBox *modes = dialog.GetResolutionBox();
			ASSERT_GT( modes->GetCount(), 2u );
			EXPECT_EQ( modes->GetString( 0 ), "1280x720x32:75" );
			EXPECT_EQ( modes->GetString( 1 ), "1280x1024x24:0" );
			EXPECT_EQ( modes->GetSelection(), 0 );
			for ( const wxString &mode : Items( modes ) ) {
				int width = 0, height = 0, depth = 0, refresh = 0;
				ParseVideoMode( mode, width, height, depth, refresh );
				EXPECT_GE( depth, 15 ) << mode;
			}
			EXPECT_FALSE( dialog.GetFullScreenBox()->GetValue() );
			EXPECT_FALSE( dialog.GetVerticalSyncBox()->GetValue() );

			dialog.GetRendererBox()->SetSelection( 1 );
			saveMode = static_cast<int>( modes->GetCount() ) - 1;
			modes->SetSelection( saveMode );
			firstMode = modes->GetString( saveMode );
			dialog.GetFullScreenBox()->SetValue( true );
			dialog.GetVerticalSyncBox()->SetValue( true );
			Click( dialog, wxID_OK );
		} );
		EXPECT_EQ( dialog.ShowModal(), wxID_OK );
	}
	// The configuration object goes, which writes the file; a new one reads it back.
	VSettings::DeleteConfig();
	int width = 0, height = 0, depth = 0, refresh = -1;
	ParseVideoMode( firstMode, width, height, depth, refresh );
	{
		wxFileConfig file( wxEmptyString, wxEmptyString, AppTest::ConfigFile().string(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE );
		VSettings stored( &file );
		EXPECT_EQ( stored.ReadString( VSettingKey::kPhysics, "" ), "PhysX" );
		EXPECT_EQ( stored.ReadString( VSettingKey::kRenderer, "" ), "DirectX 11 FS 9.3" );
		EXPECT_TRUE( stored.Has( VSettingKey::kAdapterName ) );
		EXPECT_EQ( stored.ReadString( VSettingKey::kAdapterName, "?" ), "" );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), width );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenHeight, 0 ), height );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenDepth, 0 ), depth );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenRefresh, -1 ), refresh );
		EXPECT_TRUE( stored.ReadBool( VSettingKey::kFullScreen, false ) );
		EXPECT_TRUE( stored.ReadBool( VSettingKey::kVerticalSync, false ) );
	}
	// The reopened dialog shows what was stored.
	VConfiguration again( GetToolkitDisplays(), kRenderers, GetPhysicsTable() );
	again.Show();
	EXPECT_EQ( again.GetRendererBox()->GetValue(), "DirectX 11 FS 9.3" );
	EXPECT_EQ( again.GetResolutionBox()->GetStringSelection(), firstMode );
	EXPECT_TRUE( again.GetFullScreenBox()->GetValue() );
	EXPECT_TRUE( again.GetVerticalSyncBox()->GetValue() );
	again.Destroy();
}

TEST_F( Configuration, ResetErasesEveryKeyAndItsDefaultsStayAfterCancel ) {
	{
		VSettings settings;
		settings.Write( "VEditorWnd/x", 40 );
		settings.Write( VSettingKey::kScreenWidth, 800 );
		settings.Write( VSettingKey::kRenderer, "DirectX 11 FS 9.3" );
	}
	VConfiguration *dialog = new VConfiguration( GetToolkitDisplays(), kRenderers, kPhysics );
	dialog->Show();
	EXPECT_EQ( dialog->GetRendererBox()->GetValue(), "DirectX 11 FS 9.3" );
	Click( *dialog, VConfiguration::kResetId );
	EXPECT_EQ( dialog->GetRendererBox()->GetValue(), "DirectX 11 FS 11" );
	Click( *dialog, wxID_CANCEL );
	EXPECT_FALSE( dialog->IsShown() );
	dialog->Destroy();
	VSettings::DeleteConfig();

	VSettings stored;
	EXPECT_FALSE( stored.Has( "VEditorWnd/x" ) );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), 1280 );
	EXPECT_EQ( stored.ReadString( VSettingKey::kRenderer, "" ), "DirectX 11" );
	EXPECT_EQ( stored.ReadString( VSettingKey::kPhysics, "" ), "PhysX" );
}

std::string Bytes( const std::filesystem::path &file ) {
	std::ifstream in( file, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), {} );
}

// A full disk (a file-size limit of nothing): no write of the store can happen, for any user (the
// tests may run as one every folder is writable for).
std::optional<VGE::Test::FileSizeLimit> &StoreBlocker() {
	static std::optional<VGE::Test::FileSizeLimit> full;
	return full;
}

void BlockTheStore() {
	ASSERT_TRUE( StoreBlocker().emplace( 0 ).IsSet() );
}

void UnblockTheStore() {
	StoreBlocker().reset();
}

// The store's file cannot be written: "Save & Close" says so with the system's reason in a box
// and a level-3 line, the file keeps what it held and the dialog stays open; once the file can
// be written the same click saves and closes. "Reset" likewise keeps every key, the editor's
// too, and shows what the file still holds.
TEST_F( Configuration, AStoreThatCannotBeWrittenSaysWhyAndKeepsTheFileAndTheDialog ) {
	{
		VSettings settings;
		settings.Write( VSettingKey::kVerticalSync, true );
		settings.Write( VSettingKey::kRenderer, "DirectX 11 FS 9.3" );
		settings.Write( "VEditorWnd/x", 40 );
	}
	VSettings::DeleteConfig();
	const std::string before = Bytes( AppTest::ConfigFile() );
	ASSERT_NE( before.find( "IsVerticalSync=1" ), std::string::npos ) << before;
	BlockTheStore();
	VSettings::GetConfig()->SetRecordDefaults( true );
	VConfiguration *dialog = new VConfiguration( GetToolkitDisplays(), kRenderers, kPhysics );
	dialog->Show();
	const std::string failure = "could not be written: File too large.";

	struct Case {
		int button;
		const char *box;
	};
	for ( const Case &c :
		{ Case{ wxID_OK, "The settings were not saved: " }, Case{ VConfiguration::kResetId, "The settings were not reset: " } } ) {
		SCOPED_TRACE( c.box );
		AppTest::ClearLog();
		dialog->GetVerticalSyncBox()->SetValue( false );
		AppTest::QueueMessageAnswer( wxOK );
		Click( *dialog, c.button );
		const std::vector<wxString> shown = AppTest::TakeMessagesShown();
		ASSERT_EQ( shown.size(), 1u ) << "no box said the settings were not stored";
		const std::string text = shown[0].utf8_string();
		EXPECT_EQ( text.rfind( c.box + AppTest::ConfigFile().string() + " ", 0 ), 0u ) << text;
		EXPECT_NE( text.find( failure ), std::string::npos ) << text;
		const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
		EXPECT_EQ( std::count_if( log.begin(), log.end(),
					   [&]( const AppTest::LogLine &line ) { return line.level == 3 && line.text.find( text ) != std::string::npos; } ),
			1 )
			<< testing::PrintToString( AppTest::Texts( log ) );
		EXPECT_TRUE( dialog->IsShown() ) << "the dialog closed on settings it did not store";
		EXPECT_EQ( Bytes( AppTest::ConfigFile() ), before ) << "the file changed";
	}
	// what the file holds, shown again after the failed reset
	EXPECT_EQ( dialog->GetRendererBox()->GetValue(), "DirectX 11 FS 9.3" );
	EXPECT_TRUE( dialog->GetVerticalSyncBox()->GetValue() );

	UnblockTheStore();
	dialog->GetVerticalSyncBox()->SetValue( false );
	Click( *dialog, wxID_OK );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	EXPECT_FALSE( dialog->IsShown() );
	const std::string after = Bytes( AppTest::ConfigFile() );
	EXPECT_NE( after.find( "IsVerticalSync=0" ), std::string::npos ) << after;
	EXPECT_NE( after.find( "x=40" ), std::string::npos ) << after;
	dialog->Destroy();

	// What a failed save could not store is not stored later by a Cancel, once the file could be.
	BlockTheStore();
	dialog = new VConfiguration( GetToolkitDisplays(), kRenderers, kPhysics );
	dialog->Show();
	dialog->GetVerticalSyncBox()->SetValue( true );
	AppTest::QueueMessageAnswer( wxOK );
	Click( *dialog, wxID_OK );
	EXPECT_EQ( AppTest::TakeMessagesShown().size(), 1u );
	UnblockTheStore();
	Click( *dialog, wxID_CANCEL );
	dialog->Destroy();
	VSettings::DeleteConfig();
	EXPECT_EQ( Bytes( AppTest::ConfigFile() ), after );
}

TEST_F( Configuration, AdaptersAndModesComeFromTheDisplays ) {
	FakeDisplays displays;
	displays.list = {
		{ "Alpha", false,
			{ { 1024, 768, 32, 60 }, { 1024, 768, 32, 60 }, { 1024, 768, 1, 0 }, { 800, 600, 16, 60 }, { 800, 600, 8, 60 } } },
		{ "Beta", true, { { 1920, 1080, 32, 60 }, { 1280, 720, 32, 75 }, { 1280, 720, 32, 75 } } },
	};
	VConfiguration *dialog = new VConfiguration( displays, kRenderers, kPhysics );
	dialog->Show();
	// Nothing stored: the primary display and the default mode; a repeated mode shows once.
	EXPECT_EQ( Items( dialog->GetAdapterBox() ), ( std::vector<wxString>{ "Alpha", "Beta" } ) );
	EXPECT_EQ( dialog->GetAdapterBox()->GetSelection(), 1 );
	EXPECT_EQ( Items( dialog->GetResolutionBox() ), ( std::vector<wxString>{ "1920x1080x32:60", "1280x720x32:75" } ) );
	EXPECT_EQ( dialog->GetResolutionBox()->GetStringSelection(), "1280x720x32:75" );

	// Another adapter: its colour modes (none of 1 or 8 bits), the first one chosen when the
	// default is not among them.
	ChooseAdapter( *dialog, 0 );
	EXPECT_EQ( Items( dialog->GetResolutionBox() ), ( std::vector<wxString>{ "1024x768x32:60", "800x600x16:60" } ) );
	EXPECT_EQ( dialog->GetResolutionBox()->GetSelection(), 0 );
	ChooseAdapter( *dialog, 1 );
	EXPECT_EQ( dialog->GetResolutionBox()->GetStringSelection(), "1280x720x32:75" );
	dialog->Destroy();

	// A stored adapter that no display has: display 0, and the stored mode where it has it.
	VSettings().Write( VSettingKey::kAdapterName, "Gamma" );
	StoreMode( 800, 600, 16, 60 );
	dialog = new VConfiguration( displays, kRenderers, kPhysics );
	EXPECT_EQ( dialog->GetAdapterBox()->GetSelection(), 0 );
	EXPECT_EQ( dialog->GetResolutionBox()->GetStringSelection(), "800x600x16:60" );
	dialog->Destroy();
}

// The stored mode is one Xvfb's display does not list and the stored renderer is missing here:
// the mode is shown as stored, the renderer box shows a stand-in, and saving writes neither
// back, only what the user changed.
TEST_F( Configuration, SavingWritesOnlyWhatTheUserChanged ) {
	VSettings().Write( VSettingKey::kRenderer, "Missing Renderer" );
	StoreMode( 1024, 600, 32, 60 );
	VConfiguration *dialog = new VConfiguration( GetToolkitDisplays(), kRenderers, kPhysics );
	ASSERT_GT( dialog->GetResolutionBox()->GetCount(), 1u );
	EXPECT_EQ( dialog->GetResolutionBox()->GetStringSelection(), "1024x600x32:60" )
		<< "the stored mode, though Xvfb lists its own size only";
	EXPECT_EQ( dialog->GetRendererBox()->GetValue(), "DirectX 11 FS 11" );
	dialog->SaveSettings();
	{
		VSettings stored;
		EXPECT_EQ( stored.ReadString( VSettingKey::kRenderer, "" ), "Missing Renderer" );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), 1024 );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenHeight, 0 ), 600 );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenRefresh, 0 ), 60 );
		EXPECT_FALSE( stored.ReadBool( VSettingKey::kFullScreen, true ) );
	}

	// one change: that key alone
	dialog->GetFullScreenBox()->SetValue( true );
	dialog->SaveSettings();
	{
		VSettings stored;
		EXPECT_TRUE( stored.ReadBool( VSettingKey::kFullScreen, false ) );
		EXPECT_EQ( stored.ReadString( VSettingKey::kRenderer, "" ), "Missing Renderer" );
		EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), 1024 );
	}

	// a mode the user picks is written, whole
	const unsigned last = dialog->GetResolutionBox()->GetCount() - 1;
	dialog->GetResolutionBox()->SetSelection( int( last ) );
	int width = 0, height = 0, depth = 0, refresh = -1;
	ParseVideoMode( dialog->GetResolutionBox()->GetString( last ), width, height, depth, refresh );
	dialog->SaveSettings();
	dialog->Destroy();
	VSettings stored;
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), width );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenHeight, 0 ), height );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenDepth, 0 ), depth );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenRefresh, -1 ), refresh );
	EXPECT_EQ( stored.ReadString( VSettingKey::kRenderer, "" ), "Missing Renderer" );
}

TEST_F( Configuration, WithoutDisplaysNothingIsListedAndSavingKeepsTheStoredDisplay ) {
	FakeDisplays none;
	{
		VSettings settings;
		settings.Write( VSettingKey::kAdapterName, "Alpha" );
		settings.Write( VSettingKey::kScreenWidth, 640 );
	}
	VConfiguration *dialog = new VConfiguration( none, kRenderers, kPhysics );
	EXPECT_TRUE( dialog->GetAdapterBox()->IsListEmpty() );
	EXPECT_TRUE( dialog->GetResolutionBox()->IsListEmpty() );
	dialog->SaveSettings();
	dialog->Destroy();
	VSettings stored;
	EXPECT_EQ( stored.ReadString( VSettingKey::kAdapterName, "?" ), "Alpha" );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), 640 );
}

const VRendererEntry kFailingRenderers[] = {
	{ "DirectX 11 FS 11", Fails, NoRenderer },
	{ "DirectX 11 FS 10", Fails, NoRenderer },
};

// With this platform's fonts every label shows whole: no text, check box or button is narrower
// or lower than its label needs, and no two controls overlap. Where no renderer passes its
// test, the reason stands in the empty renderer box's place.
TEST_F( Configuration, EveryLabelFitsItsControlAndNoControlsOverlap ) {
	for ( const bool anyRenderer : { true, false } ) {
		SCOPED_TRACE( anyRenderer ? "renderers" : "no renderer" );
		VConfiguration *dialog = anyRenderer ? new VConfiguration( GetToolkitDisplays(), kRenderers, kPhysics )
											 : new VConfiguration( GetToolkitDisplays(), kFailingRenderers, kPhysics );
		dialog->Show();
		std::vector<wxWindow *> controls;
		for ( wxWindow *child : dialog->GetChildren() ) {
			if ( !child->IsShown() ) {
				continue;
			}
			controls.push_back( child );
			if ( dynamic_cast<wxComboBox *>( child ) != nullptr ) {
				continue;
			}
			const wxString text = wxControl::RemoveMnemonics( child->GetLabel() );
			const wxSize extent = child->GetTextExtent( text );
			const wxSize size = child->GetSize();
			EXPECT_GE( size.x, extent.x ) << text;
			EXPECT_GE( size.y, extent.y ) << text;
			EXPECT_GE( size.x, child->GetBestSize().x )
				<< text << " needs its best width, with a check box's indicator or a button's frame";
		}
		const wxButton *save = dynamic_cast<wxButton *>( dialog->FindWindow( wxID_OK ) );
		ASSERT_NE( save, nullptr );
		EXPECT_EQ( save->GetLabelText(), "Save & Close" );
		for ( size_t i = 0; i < controls.size(); ++i ) {
			for ( size_t j = i + 1; j < controls.size(); ++j ) {
				EXPECT_FALSE( controls[i]->GetRect().Intersects( controls[j]->GetRect() ) )
					<< controls[i]->GetLabel() << " / " << controls[j]->GetLabel();
			}
			const wxRect inside( wxPoint( 0, 0 ), dialog->GetClientSize() );
			EXPECT_TRUE( inside.Contains( controls[i]->GetRect() ) ) << controls[i]->GetLabel();
		}
		// the toolkit names no display here; the box names it all the same
		ASSERT_GT( dialog->GetAdapterBox()->GetCount(), 0u );
		EXPECT_EQ( dialog->GetAdapterBox()->GetString( 0 ), "Display 1" );

		const wxWindow *reason = nullptr;
		for ( const wxWindow *child : controls ) {
			if ( child->GetLabel() == "No renderer can start on this machine" ) {
				reason = child;
			}
		}
		const wxRect box = dialog->GetRendererBox()->GetRect();
		EXPECT_EQ( dialog->GetRendererBox()->IsListEmpty(), !anyRenderer );
		EXPECT_EQ( dialog->GetRendererBox()->IsShown(), anyRenderer );
		if ( anyRenderer ) {
			EXPECT_EQ( reason, nullptr ) << "a reason beside a box that lists renderers";
		} else {
			ASSERT_NE( reason, nullptr ) << "the empty renderer box says nothing";
			const wxRect where = reason->GetRect();
			EXPECT_GE( where.x, box.x ) << "the reason does not stand in the box's place";
			EXPECT_LT( where.y, box.GetBottom() );
			EXPECT_GT( where.GetBottom(), box.y ) << "the reason is not in the box's row";
		}
		dialog->Destroy();
	}
}

TEST( VideoMode, ParseTakesOnlyTheWholeShapeAndKeepsWhatDoesNotConvert ) {
	struct Case {
		const char *text;
		int expected[4];
	};
	const Case cases[] = {
		{ "800x600x16:60", { 800, 600, 16, 60 } },
		{ "800x600:60", { 1, 2, 3, 4 } },
		{ "800xABCx16:60", { 800, 2, 16, 60 } },
		{ "800x600x16", { 1, 2, 3, 4 } },
		{ "", { 1, 2, 3, 4 } },
		{ "1x2x3:4:5", { 1, 2, 3, 4 } },
	};
	for ( const Case &c : cases ) {
		int width = 1, height = 2, depth = 3, refresh = 4;
		ParseVideoMode( c.text, width, height, depth, refresh );
		EXPECT_EQ( ( std::vector<int>{ width, height, depth, refresh } ),
			( std::vector<int>{ c.expected[0], c.expected[1], c.expected[2], c.expected[3] } ) )
			<< c.text;
	}
	EXPECT_EQ( FormatVideoMode( 1280, 720, 32, 75 ), "1280x720x32:75" );
}

} // namespace
} // namespace VGE

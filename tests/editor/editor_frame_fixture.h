#pragma once
// A case with a real editor frame of its own: a fresh settings store before and after it, the
// frame destroyed with every top-level window gone, and the program's own page table put back
// for a case that filled it with pages of its choice.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include "app/app_test_rig.h"
#include "editor/shell/veditorpanes.h"
#include "editor/shell/veditorwnd.h"

namespace VGE {

class EditorFrameFixture : public testing::Test {
protected:
	void SetUp() override { AppTest::FreshStore(); }
	void TearDown() override {
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		GetEditorPaneMakers() = GetDefaultEditorPaneMakers();
		AppTest::FreshStore();
	}

	wxWeakRef<VEditorWnd> frame;
};

} // namespace VGE

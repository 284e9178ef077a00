#pragma once
// The material editor's preview with the material being edited: the material, the pack entry
// it was opened from and that entry's pack. The material is set on every visible material
// geometry part of the shown model and set again whenever the model changes or its reference
// object is rebuilt; until a material is shown, a model keeps its own.
//
// The view also answers the editor frame's close prompt for the material page: besides the
// pack of the shown material it remembers every pack the page changed (a pack with changes
// when a material was opened from it or when another material replaced one of its own, and
// every pack the page's commands changed), each at most once; IsSaved is false while any of
// them reports changes and SaveAll saves each of them. Destroying the view drops their
// histories. Main thread only.
#include "editor/material/vmaterialeditorviewwnd.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vmaterialobjfile.h"
#include "engine/resource/vmaterialobjpack.h"
#include "vcore/containers/vlist.h"
#include "vcore/events/veventconnector.h"

namespace VGE {

class VMaterialViewWnd : public VMaterialEditorViewWnd, public VSpecialTracked<VMaterialViewWnd>, public VEventConnector {
public:
	using PackList = VList<VStrongRef<VMaterialObjPack>>;

	VMaterialViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath );
	~VMaterialViewWnd() override; // every held pack's history is cleared

	VStrongRef<VMaterialObj> GetMaterial() const { return material; } // empty when none
	VStrongRef<VMaterialObjFile> GetMaterialFile() const;			  // the material's own entry, or empty
	VStrongRef<VMaterialObjPack> GetMaterialPack() const { return pack; }
	// clang-format off
	// Shows the material (each reference may be empty). An incoming or outgoing pack that
	// reports changes is remembered for IsSaved and SaveAll.
	void					SetMaterial( VStrongRef<VMaterialObjPack> newPack, VStrongRef<VMaterialObjFile> newEntry,
										 VStrongRef<VMaterialObj> newMaterial );
	void					RememberPack( VStrongRef<VMaterialObjPack> changed ); // a pack the page changed; once each

	// clang-format on
	const PackList &GetRememberedPacks() const { return openPacks; }

	// clang-format off
	// The pane's world-event handlers pass these on.
	void					OnMaterialFileRemoved( VWeakRef<VMaterialObjFile> removed ); // the shown entry: no material, pack kept
	// Forgets the pack; the shown material goes. The removal names its pack by identity when it
	// knows it (a pack made again under the same path meanwhile is another pack), else by path.
	void					OnMaterialPackRemoved( const VString &path, const VWeakRef<VMaterialObjPack> &removed = VWeakRef<VMaterialObjPack>() );

	bool					IsSaved();                           // no held pack reports changes
	bool					SaveAll( bool showBox = false );     // saves every held pack; a refusal is logged, and shown when asked

	void					SetDisplayedComplexObj( VStrongRef<VComplexObj> complexObj ) override; // then the material again

	// Sets the material on the reference object's visible material geometry parts (empty: none).
	void					ApplyMaterial( const VStrongRef<VMaterialObj> &shown );

private:
	void					OnRefObjChanged( VStrongRef<VEventData> payload );

	VStrongRef<VMaterialObj> material;
	VStrongRef<VMaterialObjFile> entry;
	VStrongRef<VMaterialObjPack> pack;
	PackList				openPacks;
};
// clang-format on

} // namespace VGE

#pragma once
// The editor's fixed window and command identifiers: notebooks, panes, tool bars, tools, menu
// items and buttons. Panes build their menus when a drop-down tool opens, with these item ids.
// Dialog buttons use the toolkit's own wxID_OK (5100) and wxID_CANCEL (5101).

namespace VGE::VEditorId {

// clang-format off
enum : int {
	// editor frame
	kPaneNotebook					= 6000,

	// map editor pane: menu tool bar and its menus
	kFileMenu						= 6001,
	kFileNew						= 6002,
	kFileOpen						= 6003,
	kFileSave						= 6004,
	kFileSaveAs						= 6005,
	kFileReset						= 6006,
	kFileClose						= 6007,
	kFileExit						= 6008,
	kEditMenu						= 6009,
	kEditUndo						= 6010,
	kEditRedo						= 6011,
	kViewMenu						= 6012,
	kViewControlToolbar				= 6013,
	kViewViewModeToolbar			= 6014,
	kViewMapObjectsTree				= 6015,
	kViewMapObjectsProperties		= 6016,
	kViewComplexObjectsTree			= 6017,
	kOptionsMenu					= 6018,
	kOptionsEatCpu					= 6019,
	kOptionsUpdateTimer				= 6020,
	kHelpMenu						= 6021,
	kHelpAbout						= 6022,
	// map editor pane: tool bars and tools
	kControlToolBar					= 6023,
	kCameraTool						= 6024,
	kPlaceObjectsTool				= 6025,
	kPathfindingTestTool			= 6026,
	kViewModeToolBar				= 6027,
	kViewMesh						= 6028,
	kViewMeshWireframe				= 6029,
	kViewPathfinding				= 6030,
	kViewPathfindingWireframe		= 6031,
	kViewNormal						= 6032,
	kViewShadow						= 6033,
	// map editor pane: views, trees, object menu, property grid
	kMapExplorer					= 6034,
	kMapObjectsTree					= 6035,
	kNewLayer						= 6036,
	kNewCamera						= 6037,
	kSetActiveCamera				= 6038,
	kNewAmbientLight				= 6039,
	kNewDirectionalLight			= 6040,
	kNewOmniLight					= 6041,
	kNewSpotLight					= 6042,
	kNewParticleSystem				= 6043,
	kNewPathfindingMesh				= 6044,
	kUpdatePathfindingMesh			= 6045,
	kSimplifyPathfindingMesh		= 6046,
	kDeleteObject					= 6047,
	kMapObjectsProperties			= 6048,
	kMapComplexObjectsTree			= 6049,

	// complex-object pane
	kComplexObjectsTree				= 6050,
	kComplexObjectsProperties		= 6051,
	kAnimationPanel					= 6052,
	kBasicObjectsProperties			= 6053,
	kComplexControlToolBar			= 6054,
	kComplexModeNormal				= 6055,
	kComplexModeProcedural			= 6056,
	kComplexEditMenu				= 6057,
	kComplexEditUndo				= 6058,
	kComplexEditRedo				= 6059,
	kComplexObjectsMenu				= 6060,
	kUpdateBoundingInfo				= 6061,
	kCompactMesh					= 6062,
	kExpandMesh						= 6063,
	kComputeNormals					= 6064,
	kComputeTbn						= 6065,
	kSaveComplexObject				= 6066,
	kDeleteComplexObject			= 6067,
	kComplexViewMenu				= 6068,
	kComplexViewToolbar				= 6069,
	kComplexViewObjectsTree			= 6070,
	kComplexViewComplexProperties	= 6071,
	kComplexViewBasicProperties		= 6072,
	kAnimationSlider				= 6073,
	kAnimationFirstFrame			= 6074,
	kAnimationPreviousFrame			= 6075,
	kAnimationStop					= 6076,
	kAnimationPlay					= 6077,
	kAnimationPause					= 6078,
	kAnimationNextFrame				= 6079,
	kAnimationLastFrame				= 6080,

	// material editor pane
	kSaveActiveMaterialTool			= 6083,     // no window sends it yet
	kSaveAllMaterialsTool			= 6084,     // no window sends it yet
	kMaterialObjectsTree			= 6085,
	kMaterialProperties				= 6086,
	kMaterialEditMenu				= 6087,
	kMaterialEditUndo				= 6088,     // Ctrl+Z on the pane
	kMaterialEditRedo				= 6089,     // Ctrl+Y on the pane
	kMaterialObjectsMenu			= 6090,
	kNewMaterialPack				= 6091,
	kOptimizeMaterialPack			= 6092,
	kDeleteMaterialPack				= 6093,
	kNewMaterial					= 6094,
	kOpenMaterial					= 6095,
	kSaveMaterial					= 6096,
	kSaveActiveMaterial				= 6097,     // Ctrl+S on the pane
	kDeleteMaterial					= 6098,     // Ctrl+Delete on the tree
	kDisplayedObjectMenu			= 6099,
	kDisplayCube					= 6100,
	kDisplaySphere					= 6101,
	kDisplayTeapot					= 6102,
	kMaterialViewMenu				= 6103,
	kViewMaterialsTree				= 6104,
	kViewMaterialProperties			= 6105,

	// shader editor pane
	kShaderNotebook					= 6106,
	kShaderToolBar					= 6107,
	kSaveActiveShaderTool			= 6108,
	kSaveAllShadersTool				= 6109,
	kVerifyActiveShaderTool			= 6110,
	kShaderTypeCombo				= 6111,
	kShaderObjectsTree				= 6112,
	kShaderViewMenu					= 6113,
	kViewShadersTree				= 6114,
	kShaderEditMenu					= 6115,
	kNewShaderPack					= 6116,
	kOptimizeShaderPack				= 6117,
	kDeleteShaderPack				= 6118,
	kNewShader						= 6119,
	kOpenShader						= 6120,
	kSaveShader						= 6121,
	kSaveActiveShader				= 6122,     // Ctrl+S on the pane
	kVerifyActiveShader				= 6123,     // Ctrl+R on the pane
	kDeleteShader					= 6124,     // Ctrl+Delete on the tree

	// script editor pane
	kScriptNotebook					= 6128,
	kScriptToolBar					= 6129,
	kSaveActiveScriptTool			= 6130,
	kSaveAllScriptsTool				= 6131,
	kVerifyActiveScriptTool			= 6132,
	kRunActiveScriptTool			= 6133,
	kScriptObjectsTree				= 6134,
	kScriptViewMenu					= 6135,
	kViewScriptsTree				= 6136,
	kScriptEditMenu					= 6137,
	kNewScript						= 6138,     // Ctrl+N
	kOpenScript						= 6139,
	kSaveScript						= 6140,
	kSaveActiveScript				= 6141,     // Ctrl+S
	kVerifyActiveScript				= 6142,     // Ctrl+R
	kDeleteScript					= 6143,
	// texture editor pane
	kTextureTree					= 6125,
	kTextureViewTool				= 6126,     // the menu tool bar's "View" drop-down
	kTextureViewTexturesTree		= 6127,

	// others
	kLogCopy						= 5032,     // the log window's Ctrl+C
	kMeshSimplificationReset		= 6145,
	kDefaultViewTool				= -1,       // the view's tool when no tool command is checked
};
// clang-format on

} // namespace VGE::VEditorId

#include "veditorhelpers.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/world/vworld.h"
#include "vhelperpack.h"

namespace VGE::EditorHelpers {

namespace {

namespace fs = std::filesystem;

const char kGizmoPath[] = "/data/Helpers/move_gizmo.mdl";
const char kRectanglePath[] = "/data/Helpers/selection_yup.mdl";

// clang-format off
struct Look {
	const char *			name;
	uint32_t				flags;
	float					r, g, b, a;
};
// clang-format on

// Drawn by the renderer's generated shaders; unlit so the arrows keep their colours in any
// light; the rectangle is seen through and leaves the depth buffer alone.
constexpr uint32_t kUnlit = VMaterialObj::Flag_GeneratedShader | VMaterialObj::Flag_IgnoreLights;
const Look kLooks[] = {
	{ "GizmoX", kUnlit, 0.9f, 0.15f, 0.1f, 1.0f }, { "GizmoY", kUnlit, 0.15f, 0.85f, 0.2f, 1.0f },
	{ "GizmoZ", kUnlit, 0.15f, 0.3f, 0.95f, 1.0f },
	{ "SelectionRect", kUnlit | VMaterialObj::Flag_Transparent | VMaterialObj::Flag_NoDepthWrite, 0.35f, 0.65f, 1.0f, 0.3f },
	{ "PathfindingPoint", kUnlit, 1.0f, 0.55f, 0.1f, 1.0f },
	{ "PreviewModel", VMaterialObj::Flag_GeneratedShader, 0.7f, 0.7f, 0.7f, 1.0f }, // the material editor's models, lit
};

bool WriteLooks( const VStrongRef<VMaterialObjPack> &pack ) {
	for ( const Look &look : kLooks ) {
		const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( look.name ), VStrongRef<VATDataPackVFile>() ) );
		if ( !material.IsValid() ) {
			return false;
		}
		material->SetFlags( look.flags );
		material->SetAmbientColor( look.r, look.g, look.b, look.a );
		material->SetDiffuseColor( look.r, look.g, look.b, look.a );
		material->SetSpecularColor( 0.0f, 0.0f, 0.0f, 1.0f );
		if ( !material->SaveToPack() ) {
			return false;
		}
	}
	return pack->Compact();
}

template <class T>
VStrongRef<T[]> Array( const std::vector<T> &values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// clang-format off
struct Mesh {
	std::vector<float>		positions;
	std::vector<uint32_t>	triangles;
	// clang-format on

	// An axis-aligned box from lo to hi, each face counter-clockwise seen from outside.
	void Box( const float lo[3], const float hi[3] ) {
		const uint32_t first = uint32_t( positions.size() / 3 );
		for ( uint32_t corner = 0; corner < 8; ++corner ) {
			positions.insert(
				positions.end(), { ( corner & 1 ) ? hi[0] : lo[0], ( corner & 2 ) ? hi[1] : lo[1], ( corner & 4 ) ? hi[2] : lo[2] } );
		}
		const uint32_t faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
		for ( const auto &f : faces ) {
			triangles.insert( triangles.end(), { first + f[0], first + f[1], first + f[2], first + f[0], first + f[2], first + f[3] } );
		}
	}
};

bool AddPart( const VStrongRef<VComplexObj> &model, const char *name, const Mesh &mesh, const char *material ) {
	return AddModelPart( model, name, mesh.positions, mesh.triangles, material );
}

// Each arrow, at the part scale of 2, runs 6 units from the gizmo's origin: a shaft and a
// thicker head. The selector scales the whole gizmo by a fiftieth of its distance to the eye,
// so an arrow keeps about a twentieth of the view's height.
bool WriteGizmo( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kGizmoPath ) ) );
	const char *const names[3] = { "Ghizmo_MXAxis", "Ghizmo_MYAxis", "Ghizmo_MZAxis" };
	const char *const looks[3] = { "GizmoX", "GizmoY", "GizmoZ" };
	for ( int axis = 0; axis < 3; ++axis ) {
		Mesh mesh;
		float lo[3] = { -0.06f, -0.06f, -0.06f }, hi[3] = { 0.06f, 0.06f, 0.06f };
		lo[axis] = 0.0f;
		hi[axis] = 2.4f;
		mesh.Box( lo, hi );
		float headLo[3] = { -0.18f, -0.18f, -0.18f }, headHi[3] = { 0.18f, 0.18f, 0.18f };
		headLo[axis] = 2.4f;
		headHi[axis] = 3.0f;
		mesh.Box( headLo, headHi );
		if ( !AddPart( model, names[axis], mesh, looks[axis] ) ) {
			fprintf( stderr, "vhelpers: cannot make the gizmo's %s\n", names[axis] );
			return false;
		}
	}
	if ( !model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", kGizmoPath );
		return false;
	}
	return true;
}

// The unit quad -0.5..0.5 in x and y, both sides drawn; flagged orthographic, so the overlay
// draws it in window pixels. The tool places it at z = -1, outside the overlay's depth range;
// lying at z = 0.5 in the model, it ends up at -0.5, inside it.
constexpr float kQuadDepth = 0.5f;

bool WriteRectangle( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kRectanglePath ) ) );
	Mesh mesh;
	mesh.positions = { -0.5f, -0.5f, kQuadDepth, 0.5f, -0.5f, kQuadDepth, 0.5f, 0.5f, kQuadDepth, -0.5f, 0.5f, kQuadDepth };
	mesh.triangles = { 0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2 };
	if ( !AddPart( model, "Quad", mesh, "SelectionRect" ) ) {
		fprintf( stderr, "vhelpers: cannot make the selection quad\n" );
		return false;
	}
	model->ForEachInTree( []( const VStrongRef<VBasicObj> &object ) {
		if ( VStrongRef<VMGeometryObj>( object ).IsValid() ) {
			object->SetFlags( VBasicObj::Orthographic );
		}
	} );
	if ( !model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", kRectanglePath );
		return false;
	}
	return true;
}

} // namespace

bool AddModelPart( const VStrongRef<VComplexObj> &model, const char *name, const std::vector<float> &positions,
	const std::vector<uint32_t> &triangles, const char *material ) {
	const VStrongRef<VMGeometryObj> part( model->CreateChildObj( VString( name ), VMGeometryObj::ClassId() ) );
	if ( !part.IsValid() ) {
		return false;
	}
	part->SetVertices( positions.size() / 3, Array( positions ) );
	if ( !part->SetTriangles( triangles.size() / 3, Array( triangles ) ) ) {
		return false;
	}
	part->ClearGeometryFlags( VGeometryObj::DefaultGeometryFlags );
	part->SetMaterialPath( VString( kPackPath ), VString( material ) );
	return true;
}

bool WriteEditorHelpers( const fs::path &root ) {
	std::error_code error;
	fs::create_directories( root / "data/Helpers", error );
	bool ok = false;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
		ok = HelperData::WritePack<VMaterialObjPack>( world, root, kPackPath, &VWorld::CreateMaterialObjPack, WriteLooks ) &&
			 WriteGizmo( world ) && WriteRectangle( world );
		world->StopTaskProcessors();
	}
	return ok;
}

} // namespace VGE::EditorHelpers

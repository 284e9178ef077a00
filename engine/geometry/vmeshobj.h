#pragma once
// The engine's mesh: a triangle list and per-vertex streams that share one vertex count, a
// bounding box, the word that says which streams are present, and the skinning data (bone
// offsets by name, the bindings made from them, bone indices and weights). Every drawable scene
// object is a mesh (a geometry object derives from this class); a standalone mesh only exists
// as a temporary copy.
//
// Streams are counted arrays: a reader takes a counted reference and keeps reading the array it
// got while the mesh installs new ones, since an array is never resized in place. An array may
// be longer than the vertex count; only the first vertex-count elements count.
//
// Shapes: an indexed mesh has a triangle array; an expanded one has none, and its vertices 3t,
// 3t+1 and 3t+2 form triangle t.
//
// The persistence part is a member (a geometry object's scene persistence has steps of the same
// signatures); its recursive lock is the mesh's persistence lock, which guards all of the
// mesh's data. Readers that need counts and arrays that belong together hold it while they
// take them; the single-array getters need no hold. Every change ends with UpdateStreamFlags and
// RefreshRenderingObjs, so each rendering context makes its GPU object from the new data.
#include <cstddef>
#include <cstdint>

#include "engine/render/vlayoutobjreference.h"
#include "engine/render/vrenderinginterface.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/geometry/vboundingbox.h"
#include "vcore/locks/vmutex.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vprogressinterface.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

class VBasicObj;

// One bone a skinned mesh is bound to: its offset matrix and the bone object found for its name
// (empty when none was found or the bone is gone).
// clang-format off
struct VBoneBinding {
	VMatrixT4nrf			offset;
	VWeakRef<VBasicObj>		bone;
};
// clang-format on

using VBoneBindingMap = VObjBTree<VString, VBoneBinding, 8>;
using VBoneOffsetMap = VObjBTree<VString, VMatrixT4nrf, 8>;

class VMeshObj : public virtual VGeneralObj,
				 public virtual VWorld_Keeper,
				 public VRenderingInterface<VMeshObj>,
				 public VLayoutObjReference {
public:
	VGE_CLASS_ID( VMeshObj )

	enum StreamFlag : uint32_t {
		Stream_Positions = 0x1,
		Stream_Normals = 0x2,
		Stream_TexCoords = 0x4,
		Stream_Colors = 0x8,
		Stream_Tangents = 0x10,
		Stream_Binormals = 0x20,
		Stream_Dynamic = 0x80,
		Stream_BoneIndices = 0x800,
		Stream_BoneWeights = 0x1000
	};

	enum : uint64_t {
		ChunkBounds = 1,
		ChunkTriangles = 2,
		ChunkSmoothingGroups = 3,
		ChunkPositions = 4,
		ChunkNormals = 5,
		ChunkTexCoords = 6,
		ChunkColors = 7,
		ChunkTangentFrames = 8,
		ChunkBoneOffsets = 9,
		ChunkBoneIndices = 10,
		ChunkBoneWeights = 12
	};

	enum : uint32_t {
		CopyDuplicateArrays = 0x1
	}; // CopyMeshFrom: own arrays instead of shared ones

	static constexpr uint64_t kMaxArrayBytes = 0xFFFFFFF;	   // no float or index array is larger
	static constexpr uint64_t kMaxSmoothingGroups = 0xFFFFFFF; // elements of the smoothing-group array
	static constexpr uint64_t kTrianglesPerBatch = 9000;	   // per-triangle work of one worker task

	using FloatArray = VStrongRef<float[]>;
	using IndexArray = VStrongRef<uint32_t[]>;
	using BoneVisitor = VDelegate<void( const VString &, const VBoneBinding & )>;

	// clang-format off
	// The persistence steps, forwarded to the mesh. Load through LoadMeshData: it also refuses
	// a sequence whose streams disagree with its counts.
	class Blocks : public VDataBlock_Obj<VMeshObj> {
	public:
		explicit			Blocks( VMeshObj &owner ) : owner( owner ) {}
		bool				CopyFrom( uint32_t *options, const VStrongRef<VMeshObj> &source ) override;
		bool				Reset() override;
		void				LoadBlock( uint64_t id, VDataBlock &block ) override;
		void				OnLoadEnd( bool ok ) override;
		bool				WriteClassId( VDataBlock &block ) override;
		void				SaveBlocks( VDataBlock &block ) override;
	private:
		VMeshObj &			owner;
	};

	explicit				VMeshObj( VWeakRef<VWorld> world );
							~VMeshObj() override;               // every context drops its GPU object first

	// accessors
	uint32_t				GetStreamFlags();
	VBoundingBox			GetMeshBoundingBox();
	bool					IsIndexed();                        // the triangle array is present
	bool					IsDynamic();
	uint64_t				GetTriangleCount();                 // take with the arrays under GetMeshLock
	uint64_t				GetVertexCount();
	IndexArray				GetTriangles();                     // 3 indices a triangle
	IndexArray				GetSmoothingGroups();               // 1 a vertex
	FloatArray				GetPositions();                     // 3 a vertex
	FloatArray				GetNormals();                       // 3 a vertex
	FloatArray				GetTexCoords();                     // 2 a vertex
	FloatArray				GetColors();                        // 3 a vertex
	FloatArray				GetTangents();                      // 3 a vertex
	FloatArray				GetBinormals();                     // 3 a vertex
	IndexArray				GetBoneIndices();                   // 4 a vertex
	FloatArray				GetBoneWeights();                   // 4 a vertex
	uint64_t				GetBoneOffsetCount();
	bool					FindBoneOffset( const VString &name, VMatrixT4nrf &offset );

	// building
	void					SetVertexCount( uint64_t count );   // a dynamic mesh of zeroed positions
	void					SetVertices( uint64_t count, FloatArray positions ); // shared, count x 3 floats; 0 or empty: nothing
	bool					SetTriangles( uint64_t count, IndexArray triangles ); // shared; false when an index is not below the vertex count
	bool					SetStream( StreamFlag stream, FloatArray values );    // normals, UVs, colours, tangents, binormals, bone weights
	bool					SetIndexStream( StreamFlag stream, IndexArray values ); // bone indices
	void					SetSmoothingGroups( IndexArray groups );              // empty removes them
	void					SetBoneOffset( const VString &name, const VMatrixT4nrf &offset );
	void					UpdateBounds();                     // from the positions
	void					UpdateStreamFlags();                // a changed word empties the layout cache
	void					RefreshRenderingObjs();             // every context finds or makes its GPU object and registers it again

	// processing
	void					ComputeNormals( VProgressInterface &progress, VStrongRef<VTaskMan> tasks );
	void					ComputeTBN( VProgressInterface &progress, VStrongRef<VTaskMan> tasks ); // expanded meshes with UVs
	bool					Expand( VProgressInterface &progress ); // indexed to expanded; false for an expanded mesh
	bool					Weld( VProgressInterface &progress );   // expanded to indexed; false for an indexed mesh
	void					BindBones( VStrongRef<VBasicObj> owner ); // names resolved from the owner's complex object
	void					ForEachBoneBinding( const BoneVisitor &visitor ); // in name-key order

	// clang-format on
	// persistence
	VDataBlock_Obj<VMeshObj> &GetMeshBlocks() { return blocks; }
	VMutex &GetMeshLock() { return blocks.GetLock(); }
	// clang-format off
	bool					LoadMeshData( VStrongRef<VFile> file ); // the chunk sequence; a bad one leaves the mesh empty
	bool					SaveMeshData( VStrongRef<VFile> file );
	bool					CopyMeshFrom( uint32_t flags, VMeshObj &source ); // the caller holds this mesh's lock
	bool					ResetMesh();                        // the caller holds the lock; bone offsets are kept
	void					LoadMeshBlock( uint64_t id, VDataBlock &block );
	void					OnMeshLoadEnd( bool ok );
	void					SaveMeshBlocks( VDataBlock &block );

	static uint64_t			CountBatches( uint64_t triangles ); // worker tasks of a normal or tangent run

private:
	template <typename T>
	struct Stream {
		VStrongRef<T[]>		data;
		uint64_t			elements = 0;                       // vertices (or triangles) the array has room for

		// clang-format on
		bool IsPresent() const { return data.IsValid(); }
		T *Get() const { return data.Get(); }
	};

	// clang-format off
	// Every array of the mesh; copying it shares them all.
	struct Arrays {
		Stream<uint32_t>	triangles;
		Stream<float>		positions;
		Stream<uint32_t>	smoothingGroups;
		Stream<float>		normals;
		Stream<float>		texCoords;
		Stream<float>		colors;
		Stream<float>		tangents;
		Stream<float>		binormals;
		Stream<uint32_t>	boneIndices;
		Stream<float>		boneWeights;
	};

	template <typename T>
	static Stream<T>		MakeStream( uint64_t elements, uint32_t components, uint64_t elementLimit = 0, bool zeroed = true ); // empty over the limit
	template <typename F>
	static void				ForEachVertexStream( F visit );     // (member, components) in weld-key order
	template <typename T>
	void					Install( Stream<T> Arrays::*member, Stream<T> value ); // under the array lock
	template <typename T>
	VStrongRef<T[]>			Take( Stream<T> Arrays::*member );
	template <typename T>
	bool					ReadStream( VDataBlock &block, Stream<T> Arrays::*member, uint32_t components, uint64_t elementLimit, uint64_t &count );
	template <typename T>
	void					WriteStream( VDataBlock &block, const Stream<T> &stream, uint32_t components, uint64_t count );
	bool					CheckLoadedData();                  // counts and arrays agree; indices in range
	void					ReleaseArrays();
	void					LogMeshFault( const char *what );
	bool					SpreadFaceVectors( VProgressInterface &progress, const VStrongRef<VTaskMan> &tasks, uint64_t triangles,
											   const float *faceNormals, const float *faceTangents, const float *faceBinormals ); // false when memory ran out
	void					FinishProcessing();                 // stream flags, then the GPU objects

	Blocks					blocks;
	VMutex					arrayLock;                          // guards the array references for the lock-free getters
	uint32_t				streamFlags = 0;
	VBoundingBox			bounds;
	bool					dynamic = false;
	uint64_t				triangleCount = 0;
	uint64_t				vertexCount = 0;
	Arrays					arrays;
	VBoneBindingMap			boneBindings;
	VBoneOffsetMap			boneOffsets;
	bool					loadRejected = false;
};

// Binds one bone name: looks the name up from the owner and stores the binding (replacing one
// of the same name); a name that is not found gets a binding with an empty bone and a warning.
void						VMeshObj_AttachToBones( VBoneBindingMap &bindings, VStrongRef<VBasicObj> owner, const VString &name,
												   const VMatrixT4nrf &offset );
// clang-format on

} // namespace VGE

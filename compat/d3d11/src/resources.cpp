// Buffers, 2D textures and their views.
#include <algorithm>
#include <cstring>

#include "objects.h"

namespace d3dgl {
namespace {

// Staging rows are padded so that a caller that ignores RowPitch reads the wrong pixels.
constexpr uint32_t kStagingPitchAlignment = 256;
// The largest width or height D3D11 allows for a 2D texture.
constexpr uint32_t kMaxTextureSize = 16384;
// In bytes: 4096 constants of 16 bytes each.
constexpr uint32_t kMaxConstantBufferSize = 65536;

// Counts halvings of the longer side down to 1. For 256x64 the steps from 256 to 1 give 9 levels;
// for 10x10 the sides 10, 5, 2, 1 give 4.
uint32_t FullMipCount( uint32_t w, uint32_t h ) {
	uint32_t levels = 1;
	for ( uint32_t m = std::max( w, h ); m > 1; m >>= 1 )
		++levels;
	return levels;
}

// Records the reason and returns the error code in one expression, so a failed check can leave its
// function in a single statement.
HRESULT Invalid( const std::string &why ) {
	SetLastError( why );
	return E_INVALIDARG;
}

// Expands two-pixels-per-word formats to RGBA8.
void ExpandPairs( DXGI_FORMAT format, const uint8_t *src, uint32_t width, uint8_t *dst ) {
	for ( uint32_t x = 0; x < width; ++x ) {
		// Two neighbours share a four-byte word: pixel 5 is the second one in the word at byte 8.
		// They have red and blue in common, and each has its own green.
		const uint8_t *word = src + ( x / 2 ) * 4;
		uint8_t r, g, b;
		// Byte order here is R, G0, B, G1; the other branch reads G0, R, G1, B.
		if ( format == DXGI_FORMAT_R8G8_B8G8_UNORM ) {
			r = word[0];
			g = ( x & 1 ) ? word[3] : word[1];
			b = word[2];
		} else {
			r = word[1];
			g = ( x & 1 ) ? word[2] : word[0];
			b = word[3];
		}
		dst[x * 4 + 0] = r;
		dst[x * 4 + 1] = g;
		dst[x * 4 + 2] = b;
		// The source has no alpha, so the pixel is made opaque.
		dst[x * 4 + 3] = 255;
	}
}

void ApplyAlphaOnlySwizzle( GLuint texture ) {
	// The single channel is stored as red. The swizzle makes a shader read black with that value
	// as alpha, as D3D gives for alpha-only formats.
	const GLint swizzle[4] = { GL_ZERO, GL_ZERO, GL_ZERO, GL_RED };
	glTextureParameteriv( texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle );
}

} // namespace

// ---------------------------------------------------------------------------------------------
Buffer::Buffer( Device *device, const D3D11_BUFFER_DESC &d ) : Child( device ), desc( d ) {
	if ( desc.Usage != D3D11_USAGE_STAGING )
		glCreateBuffers( 1, &name );
	// The size is not 0 here, as CreateBuffer checked it, so a non-empty shadow reliably means
	// that the usage has a CPU copy.
	if ( desc.Usage == D3D11_USAGE_DYNAMIC || desc.Usage == D3D11_USAGE_STAGING )
		shadow.assign( desc.ByteWidth, 0 );
}

Buffer::~Buffer() {
	if ( name ) {
		// Must come before the delete: GL may give the same name to the next buffer, and a
		// remembered binding would then seem to match it.
		ForgetBuffer( name );
		glDeleteBuffers( 1, &name );
	}
}

// Asks the object for its kind and then casts without a run-time check, so the resource must have
// been created by this layer.
Buffer *AsBuffer( ID3D11Resource *resource ) {
	if ( !resource )
		return nullptr;
	D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
	resource->GetType( &d );
	return d == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<Buffer *>( resource ) : nullptr;
}

// The same test for textures. A buffer gives null, which the view functions below turn into an
// error.
Texture2D *AsTexture( ID3D11Resource *resource ) {
	if ( !resource )
		return nullptr;
	D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
	resource->GetType( &d );
	return d == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<Texture2D *>( resource ) : nullptr;
}

// Checks the whole description before allocating, so a rejected call leaves no object behind. An
// injected failure comes first and is used up even if the description is bad.
HRESULT Device::CreateBuffer( const D3D11_BUFFER_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData, ID3D11Buffer **ppBuffer ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::Buffer ) ) {
		if ( ppBuffer )
			*ppBuffer = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateBuffer: no description" );
	const D3D11_BUFFER_DESC &d = *pDesc;
	if ( d.ByteWidth == 0 )
		return Invalid( "CreateBuffer: ByteWidth is 0" );
	if ( d.Usage > D3D11_USAGE_STAGING )
		return Invalid( "CreateBuffer: unknown usage" );
	if ( d.BindFlags & D3D11_BIND_CONSTANT_BUFFER ) {
		// The flag must stand alone, so a buffer cannot serve both as constants and as vertices.
		if ( d.BindFlags != D3D11_BIND_CONSTANT_BUFFER )
			return Invalid( "CreateBuffer: constant buffers take no other bind flag" );
		// A size of 100 is refused and 112 is accepted, because shaders read constants in units of
		// 16 bytes.
		if ( d.ByteWidth % 16 != 0 || d.ByteWidth > kMaxConstantBufferSize )
			return Invalid( "CreateBuffer: constant buffer size must be a multiple of 16 up to 65536" );
	}
	if ( d.Usage == D3D11_USAGE_DYNAMIC && !( d.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE ) )
		return Invalid( "CreateBuffer: a dynamic buffer needs CPU write access" );
	// A staging buffer never reaches the pipeline, so CPU access is its whole purpose.
	if ( d.Usage == D3D11_USAGE_STAGING && ( d.BindFlags != 0 || d.CPUAccessFlags == 0 ) )
		return Invalid( "CreateBuffer: a staging buffer has no bind flags and needs CPU access" );
	if ( ( d.Usage == D3D11_USAGE_DEFAULT || d.Usage == D3D11_USAGE_IMMUTABLE ) && d.CPUAccessFlags != 0 )
		return Invalid( "CreateBuffer: default buffers have no CPU access" );
	// Nothing could fill an immutable buffer later.
	if ( d.Usage == D3D11_USAGE_IMMUTABLE && !( pInitialData && pInitialData->pSysMem ) )
		return Invalid( "CreateBuffer: an immutable buffer needs initial data" );
	if ( pInitialData && !pInitialData->pSysMem )
		return Invalid( "CreateBuffer: initial data without memory" );
	// Without an output pointer the call is a pure validation: S_FALSE says the description is
	// good, and nothing is created.
	if ( !ppBuffer )
		return S_FALSE;

	// The initial contents: ByteWidth bytes, unless the caller states a shorter size in
	// SysMemPitch (which D3D ignores for buffers); the rest is zero.
	std::vector<uint8_t> initial( d.ByteWidth, 0 );
	if ( pInitialData ) {
		// With a ByteWidth of 64, a pitch of 16 copies 16 bytes and leaves 48 zero, a pitch of 256
		// is cut to 64, and 0 means the full 64. The minimum keeps the copy inside the vector.
		uint32_t given = pInitialData->SysMemPitch ? std::min( pInitialData->SysMemPitch, d.ByteWidth ) : d.ByteWidth;
		std::memcpy( initial.data(), pInitialData->pSysMem, given );
	}
	auto *buffer = new Buffer( this, d );
	// Staging buffers have no name and skip the GL upload; their data goes to the shadow alone.
	if ( buffer->name ) {
		if ( d.Usage == D3D11_USAGE_DYNAMIC )
			glNamedBufferData( buffer->name, d.ByteWidth, initial.data(), GL_STREAM_DRAW );
		else
			// No DYNAMIC_STORAGE_BIT: Mesa recomputes index bounds on every draw from a buffer the
			// client may rewrite. Copies into default buffers go through glCopyNamedBufferSubData.
			glNamedBufferStorage( buffer->name, d.ByteWidth, initial.data(), 0 );
	}
	// The CPU copy starts out equal to the GL contents, so a partial write through it does not
	// bring back stale bytes.
	if ( !buffer->shadow.empty() )
		buffer->shadow = initial;
	*ppBuffer = buffer;
	// The object's first reference passes to the caller.
	return S_OK;
}

// ---------------------------------------------------------------------------------------------
Texture2D::Texture2D( Device *device, const D3D11_TEXTURE2D_DESC &d, const FormatInfo *f ) : Child( device ), desc( d ), format( f ) {
	const bool staging = desc.Usage == D3D11_USAGE_STAGING;
	if ( !staging ) {
		// The target has to be known before glCreateTextures, which fixes the kind of texture for
		// good.
		target = multisampled() ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
		glCreateTextures( target, 1, &name );
		// Both calls allocate immutable storage, which glTextureView requires of a texture it
		// makes views on. Multisampled textures have no mip chain, so that call takes no level
		// count.
		if ( multisampled() )
			glTextureStorage2DMultisample( name, static_cast<GLsizei>( desc.SampleDesc.Count ), format->internalFormat,
				static_cast<GLsizei>( desc.Width ), static_cast<GLsizei>( desc.Height ), GL_TRUE );
		else
			glTextureStorage2D( name, static_cast<GLsizei>( desc.MipLevels ), format->internalFormat, static_cast<GLsizei>( desc.Width ),
				static_cast<GLsizei>( desc.Height ) );
		if ( format->alphaOnly )
			ApplyAlphaOnlySwizzle( name );
	}
	if ( staging || desc.Usage == D3D11_USAGE_DYNAMIC ) {
		// Dynamic textures have exactly one level, as CreateTexture2D demands, while staging ones
		// keep their whole chain.
		const uint32_t levels = staging ? desc.MipLevels : 1;
		size_t total = 0;
		for ( uint32_t l = 0; l < levels; ++l ) {
			uint32_t pitch = RowBytes( *format, LevelWidth( l ) );
			// Rounds up to the next multiple of 256: an RGBA8 row of 100 pixels takes 400 bytes
			// and gets a pitch of 512, while a row of 256 bytes stays at 256.
			pitch = ( pitch + kStagingPitchAlignment - 1 ) / kStagingPitchAlignment * kStagingPitchAlignment;
			levelOffset.push_back( total );
			levelPitch.push_back( pitch );
			// For that RGBA8 texture with 50 rows, level 0 takes 512 * 50 = 25600 bytes, so level
			// 1 starts at offset 25600. The cast makes the product 64 bits wide where size_t is.
			total += static_cast<size_t>( pitch ) * RowCount( *format, LevelHeight( l ) );
		}
		cpu.assign( total, 0 );
	}
}

Texture2D::~Texture2D() {
	if ( name ) {
		// Framebuffers go first, while the name still denotes this texture. Once it is deleted, GL
		// may reuse the number and cached entries would point at a stranger.
		ForgetTextureFramebuffers( name );
		ForgetTexture( name );
		glDeleteTextures( 1, &name );
	}
}

// Sends one full level to GL, first closing gaps between rows if the caller's pitch has them.
// Returns false for staging textures, which have no GL object, and for multisampled ones, which
// take no pixel upload.
bool Texture2D::UploadLevel( uint32_t level, const void *data, uint32_t pitch ) {
	if ( !name || multisampled() )
		return false;
	const uint32_t w = LevelWidth( level ), h = LevelHeight( level );
	// RowCount may differ from the height: a block-compressed format has one row per line of
	// blocks, so 16 pixels of height are 4 rows.
	const uint32_t rowBytes = RowBytes( *format, w ), rows = RowCount( *format, h );
	const auto *src = static_cast<const uint8_t *>( data );
	std::vector<uint8_t> tight;
	// GL stores these formats as RGBA8, so every row is expanded to four bytes per pixel, whatever
	// the pitch.
	if ( format->kind == FormatKind::PackedPairs ) {
		tight.resize( static_cast<size_t>( w ) * h * 4 );
		for ( uint32_t y = 0; y < h; ++y )
			ExpandPairs( format->dxgi, src + static_cast<size_t>( y ) * pitch, w, &tight[y * w * 4] );
		src = tight.data();
	} else if ( pitch != rowBytes ) {
		// The upload calls below are given no row length, so padded rows are packed together
		// first. For 400-byte rows at a pitch of 512, 112 bytes are left out per row.
		tight.resize( static_cast<size_t>( rowBytes ) * rows );
		for ( uint32_t y = 0; y < rows; ++y )
			std::memcpy( &tight[static_cast<size_t>( y ) * rowBytes], src + static_cast<size_t>( y ) * pitch, rowBytes );
		src = tight.data();
	}
	// Compressed data needs its own entry point, which takes the byte size and the internal format
	// in place of a pixel format and type.
	if ( format->kind == FormatKind::Compressed )
		glCompressedTextureSubImage2D( name, static_cast<GLint>( level ), 0, 0, static_cast<GLsizei>( w ), static_cast<GLsizei>( h ),
			format->internalFormat, static_cast<GLsizei>( rowBytes * rows ), src );
	else
		glTextureSubImage2D( name, static_cast<GLint>( level ), 0, 0, static_cast<GLsizei>( w ), static_cast<GLsizei>( h ), format->format,
			format->type, src );
	return true;
}

// The reverse of UploadLevel. Packed pair formats are refused because GL holds them expanded to
// RGBA8, not in the caller's layout.
bool Texture2D::ReadLevel( uint32_t level, void *data, uint32_t pitch ) const {
	if ( !name || multisampled() || format->kind == FormatKind::PackedPairs )
		return false;
	const uint32_t rowBytes = RowBytes( *format, LevelWidth( level ) ), rows = RowCount( *format, LevelHeight( level ) );
	// rows the caller keeps as tightly as GL writes them are read in place
	if ( pitch == rowBytes ) {
		const auto size = static_cast<GLsizei>( static_cast<size_t>( rowBytes ) * rows );
		if ( format->kind == FormatKind::Compressed )
			glGetCompressedTextureImage( name, static_cast<GLint>( level ), size, data );
		else
			glGetTextureImage( name, static_cast<GLint>( level ), format->format, format->type, size, data );
		return true;
	}
	// For other pitches GL writes into a packed buffer, and the loop then spreads the rows out.
	// Padding bytes in the caller's memory are left untouched.
	std::vector<uint8_t> tight( static_cast<size_t>( rowBytes ) * rows );
	const auto size = static_cast<GLsizei>( tight.size() );
	if ( format->kind == FormatKind::Compressed )
		glGetCompressedTextureImage( name, static_cast<GLint>( level ), size, tight.data() );
	else
		glGetTextureImage( name, static_cast<GLint>( level ), format->format, format->type, size, tight.data() );
	auto *dst = static_cast<uint8_t *>( data );
	for ( uint32_t y = 0; y < rows; ++y )
		std::memcpy( dst + static_cast<size_t>( y ) * pitch, &tight[static_cast<size_t>( y ) * rowBytes], rowBytes );
	return true;
}

// Resolves and checks the description on a local copy, then creates the texture and fills its GL
// and CPU storage. The checks build on each other: the format is looked up before the rules that
// depend on it, and the mip count is settled before the initial data is walked.
HRESULT Device::CreateTexture2D(
	const D3D11_TEXTURE2D_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData, ID3D11Texture2D **ppTexture2D ) {
	AssertMainThread();
	// The general failure is asked for first, and the short circuit leaves a staging failure
	// pending when it fires. One call thus uses up at most one injected failure.
	if ( CreateFailsForTest( CreateKind::Texture2D ) ||
		 ( pDesc && pDesc->Usage == D3D11_USAGE_STAGING && CreateFailsForTest( CreateKind::StagingTexture2D ) ) ) {
		if ( ppTexture2D )
			*ppTexture2D = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateTexture2D: no description" );
	D3D11_TEXTURE2D_DESC d = *pDesc;
	if ( d.Width == 0 || d.Height == 0 || d.Width > kMaxTextureSize || d.Height > kMaxTextureSize )
		return Invalid( "CreateTexture2D: size out of range" );
	if ( d.ArraySize != 1 )
		return Invalid( "CreateTexture2D: only ArraySize 1 is supported" );
	if ( d.Usage > D3D11_USAGE_STAGING )
		return Invalid( "CreateTexture2D: unknown usage" );
	// Needed before the lookup, because the bind flag influences which format entry is chosen.
	const bool depth = ( d.BindFlags & D3D11_BIND_DEPTH_STENCIL ) != 0;
	const FormatInfo *format = FindFormat( d.Format, depth );
	if ( !format )
		return Invalid( "CreateTexture2D: unsupported format " + std::to_string( d.Format ) );
	if ( depth && format->kind != FormatKind::Depth )
		return Invalid( "CreateTexture2D: format cannot be a depth-stencil" );
	// Staging textures are exempt since they may carry no bind flags, yet must be able to receive
	// a copy of a depth texture.
	if ( format->kind == FormatKind::Depth && !depth && d.Usage != D3D11_USAGE_STAGING )
		return Invalid( "CreateTexture2D: a depth format needs the depth-stencil bind flag" );
	if ( ( d.BindFlags & D3D11_BIND_RENDER_TARGET ) && ( format->kind != FormatKind::Color || format->alphaOnly ) )
		return Invalid( "CreateTexture2D: format cannot be a render target" );
	// Applies to the top level. Smaller levels may fall below a whole block, as in 8, 4, 2, 1.
	if ( format->kind == FormatKind::Compressed && ( d.Width % 4 != 0 || d.Height % 4 != 0 ) )
		return Invalid( "CreateTexture2D: block-compressed textures need sizes that are multiples of 4" );
	// Two pixels share each word, so an odd width would end in half a pair.
	if ( format->kind == FormatKind::PackedPairs && d.Width % 2 != 0 )
		return Invalid( "CreateTexture2D: packed pair formats need an even width" );
	const uint32_t fullMips = FullMipCount( d.Width, d.Height );
	// Zero asks for the full chain. The resolved number is stored in the texture, so later code
	// can loop up to MipLevels directly.
	if ( d.MipLevels == 0 )
		d.MipLevels = fullMips;
	// A 256x256 texture has at most 9 levels; a request for 10 ends here.
	if ( d.MipLevels > fullMips )
		return Invalid( "CreateTexture2D: too many mip levels" );
	if ( d.SampleDesc.Count == 0 || d.SampleDesc.Count > 32 )
		return Invalid( "CreateTexture2D: bad sample count" );
	if ( d.SampleDesc.Count > 1 ) {
		GLint maxSamples = 0;
		glGetIntegerv( GL_MAX_SAMPLES, &maxSamples );
		// Multisampled textures are limited to one level and default usage without initial data,
		// since pixels cannot be uploaded to them. The driver's own sample limit applies on top of
		// the fixed range above.
		if ( d.MipLevels != 1 || static_cast<GLint>( d.SampleDesc.Count ) > maxSamples || pInitialData || d.Usage != D3D11_USAGE_DEFAULT ||
			 format->kind == FormatKind::Compressed )
			return Invalid( "CreateTexture2D: unsupported multisample description" );
	}
	if ( d.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS ) {
		const UINT both = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
		// Both flags have to be present, hence the comparison with the mask and not a plain test
		// for non-zero.
		if ( d.Usage != D3D11_USAGE_STAGING && ( ( d.BindFlags & both ) != both || !format->renderable ) )
			return Invalid( "CreateTexture2D: GENERATE_MIPS needs a renderable shader-resource target" );
	}
	if ( d.Usage == D3D11_USAGE_STAGING && ( d.BindFlags != 0 || d.CPUAccessFlags == 0 ) )
		return Invalid( "CreateTexture2D: staging textures have no bind flags and need CPU access" );
	if ( d.Usage == D3D11_USAGE_DYNAMIC && ( d.MipLevels != 1 || !( d.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE ) ) )
		return Invalid( "CreateTexture2D: dynamic textures have one level and CPU write access" );
	if ( ( d.Usage == D3D11_USAGE_DEFAULT || d.Usage == D3D11_USAGE_IMMUTABLE ) && d.CPUAccessFlags != 0 )
		return Invalid( "CreateTexture2D: default textures have no CPU access" );
	if ( d.Usage == D3D11_USAGE_IMMUTABLE && !pInitialData )
		return Invalid( "CreateTexture2D: immutable needs data" );
	if ( pInitialData ) {
		// The caller's array must hold one entry per resolved level. With MipLevels given as 0 for
		// a 256x256 texture, that means 9 entries.
		for ( uint32_t l = 0; l < d.MipLevels; ++l ) {
			if ( !pInitialData[l].pSysMem )
				return Invalid( "CreateTexture2D: initial data missing for a level" );
			const uint32_t width = std::max( 1u, d.Width >> l );
			// A pitch of 0 passes and later stands for tightly packed rows. A shorter pitch than a
			// row would make rows overlap and the last one run past the data.
			if ( pInitialData[l].SysMemPitch != 0 && pInitialData[l].SysMemPitch < RowBytes( *format, width ) )
				return Invalid( "CreateTexture2D: SysMemPitch shorter than a row" );
		}
	}
	if ( !ppTexture2D )
		return S_FALSE;

	auto *texture = new Texture2D( this, d, format );
	if ( pInitialData ) {
		for ( uint32_t l = 0; l < d.MipLevels; ++l ) {
			uint32_t pitch = pInitialData[l].SysMemPitch;
			if ( pitch == 0 )
				pitch = RowBytes( *format, texture->LevelWidth( l ) );
			if ( texture->name ) {
				texture->UploadLevel( l, pInitialData[l].pSysMem, pitch );
			}
			// The list is empty for default textures, has one entry for dynamic ones and one per
			// level for staging ones, so this test selects just the levels with CPU memory.
			if ( l < texture->levelOffset.size() ) {
				const uint32_t rowBytes = RowBytes( *format, texture->LevelWidth( l ) );
				const auto *src = static_cast<const uint8_t *>( pInitialData[l].pSysMem );
				// Copies the rows in the caller's format, without expanding packed pairs, so
				// mapped memory shows the layout D3D promises. The source steps by its own pitch
				// and the target by the padded one.
				for ( uint32_t y = 0; y < RowCount( *format, texture->LevelHeight( l ) ); ++y )
					std::memcpy( &texture->cpu[texture->levelOffset[l] + static_cast<size_t>( y ) * texture->levelPitch[l]],
						src + static_cast<size_t>( y ) * pitch, rowBytes );
			}
		}
	}
	*ppTexture2D = texture;
	return S_OK;
}

// Goes through the normal creation path, so the same limits and injected failures apply to the
// back buffer. On failure out keeps what it held before.
HRESULT CreateBackBuffer( Device *device, UINT width, UINT height, DXGI_FORMAT format, Ref<Texture2D> &out ) {
	D3D11_TEXTURE2D_DESC d = {};
	d.Width = width;
	d.Height = height;
	d.MipLevels = 1;
	d.ArraySize = 1;
	d.Format = format;
	d.SampleDesc = { 1, 0 };
	d.Usage = D3D11_USAGE_DEFAULT;
	// The second flag lets shader resource views be made on the back buffer as well.
	d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
	ID3D11Texture2D *texture = nullptr;
	HRESULT hr = device->CreateTexture2D( &d, nullptr, &texture );
	if ( FAILED( hr ) )
		return hr;
	// CreateTexture2D already returned one reference. Adopt takes it over, whereas a plain
	// assignment would add a second that nobody releases.
	out.Adopt( static_cast<Texture2D *>( texture ) );
	return S_OK;
}

// ---------------------------------------------------------------------------------------------
ShaderResourceView::ShaderResourceView( Device *device, Texture2D *t, const D3D11_SHADER_RESOURCE_VIEW_DESC &d )
	: Child( device ), texture( t ), desc( d ) {
	glTexture = t->name;
	// A view of all levels needs no extra GL object. With 9 levels and MostDetailedMip 2, a view
	// of 7 levels covers levels 2 to 8, which shaders then see as 0 to 6.
	if ( desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D &&
		 ( desc.Texture2D.MostDetailedMip != 0 || desc.Texture2D.MipLevels != t->desc.MipLevels ) ) {
		// glTextureView wants a name that has no target yet, so glCreateTextures, which assigns
		// one at once, cannot be used here.
		glGenTextures( 1, &glTexture );
		glTextureView(
			glTexture, GL_TEXTURE_2D, t->name, t->format->internalFormat, desc.Texture2D.MostDetailedMip, desc.Texture2D.MipLevels, 0, 1 );
		// The swizzle belongs to a single GL texture object, so the view needs it set again.
		if ( t->format->alphaOnly )
			ApplyAlphaOnlySwizzle( glTexture );
		ownsView = true;
	}
}

ShaderResourceView::~ShaderResourceView() {
	// A shared name belongs to the texture, which deletes it in its own destructor.
	if ( ownsView ) {
		ForgetTexture( glTexture );
		glDeleteTextures( 1, &glTexture );
	}
}

void ShaderResourceView::GetResource( ID3D11Resource **pp ) {
	// The caller gets a reference of its own and must release it; the view keeps its reference.
	texture->AddRef();
	*pp = texture.get();
}
void RenderTargetView::GetResource( ID3D11Resource **pp ) {
	texture->AddRef();
	*pp = texture.get();
}
void DepthStencilView::GetResource( ID3D11Resource **pp ) {
	texture->AddRef();
	*pp = texture.get();
}

// Fills in a default description if none is given, settles the format and the level range, and
// then validates. The stored description holds real values, which the view's constructor compares
// with the texture.
HRESULT Device::CreateShaderResourceView(
	ID3D11Resource *pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc, ID3D11ShaderResourceView **ppSRView ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::ShaderResourceView ) ) {
		if ( ppSRView )
			*ppSRView = nullptr;
		return E_OUTOFMEMORY;
	}
	Texture2D *texture = AsTexture( pResource );
	if ( !texture )
		return Invalid( "CreateShaderResourceView: only 2D textures have views" );
	if ( !( texture->desc.BindFlags & D3D11_BIND_SHADER_RESOURCE ) )
		return Invalid( "CreateShaderResourceView: the texture lacks the shader-resource bind flag" );
	D3D11_SHADER_RESOURCE_VIEW_DESC d = {};
	if ( pDesc ) {
		d = *pDesc;
	} else {
		// A typeless texture has no usable default: UNKNOWN becomes R32_TYPELESS just below and is
		// then refused. Such a texture needs an explicit R32_FLOAT view.
		d.Format = texture->desc.Format == DXGI_FORMAT_R32_TYPELESS ? DXGI_FORMAT_UNKNOWN : texture->desc.Format;
		d.ViewDimension = texture->multisampled() ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
		if ( !texture->multisampled() )
			d.Texture2D = { 0, texture->desc.MipLevels };
	}
	if ( d.Format == DXGI_FORMAT_UNKNOWN )
		d.Format = texture->desc.Format;
	// The one case where view and texture formats may differ: depth stored as R32_TYPELESS and
	// read in a shader as a float.
	const bool typelessAsFloat = texture->desc.Format == DXGI_FORMAT_R32_TYPELESS && d.Format == DXGI_FORMAT_R32_FLOAT;
	if ( d.Format != texture->desc.Format && !typelessAsFloat )
		return Invalid( "CreateShaderResourceView: format differs from the texture's" );
	if ( d.Format == DXGI_FORMAT_R32_TYPELESS )
		return Invalid( "CreateShaderResourceView: a typeless view" );
	if ( d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D ) {
		if ( texture->multisampled() )
			return Invalid( "CreateShaderResourceView: TEXTURE2D view of a multisampled texture" );
		const uint32_t levels = texture->desc.MipLevels;
		// Checked before the subtraction below, which could otherwise wrap around.
		if ( d.Texture2D.MostDetailedMip >= levels )
			return Invalid( "CreateShaderResourceView: MostDetailedMip out of range" );
		// All bits set means "the rest of the chain": with 9 levels and MostDetailedMip 2 it
		// becomes 7.
		if ( d.Texture2D.MipLevels == 0xFFFFFFFFu )
			d.Texture2D.MipLevels = levels - d.Texture2D.MostDetailedMip;
		if ( d.Texture2D.MipLevels == 0 || d.Texture2D.MostDetailedMip + d.Texture2D.MipLevels > levels )
			return Invalid( "CreateShaderResourceView: MipLevels out of range" );
	} else if ( d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMS ) {
		if ( !texture->multisampled() )
			return Invalid( "CreateShaderResourceView: TEXTURE2DMS view of a single-sample texture" );
	} else {
		return Invalid( "CreateShaderResourceView: unsupported view dimension" );
	}
	if ( !ppSRView )
		return S_FALSE;
	*ppSRView = new ShaderResourceView( this, texture, d );
	return S_OK;
}

// Follows the pattern of the shader resource view, but a target covers a single mip level and
// accepts no format other than the texture's.
HRESULT Device::CreateRenderTargetView(
	ID3D11Resource *pResource, const D3D11_RENDER_TARGET_VIEW_DESC *pDesc, ID3D11RenderTargetView **ppRTView ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::RenderTargetView ) ) {
		if ( ppRTView )
			*ppRTView = nullptr;
		return E_OUTOFMEMORY;
	}
	Texture2D *texture = AsTexture( pResource );
	if ( !texture )
		return Invalid( "CreateRenderTargetView: only 2D textures have views" );
	if ( !( texture->desc.BindFlags & D3D11_BIND_RENDER_TARGET ) )
		return Invalid( "CreateRenderTargetView: the texture lacks the render-target bind flag" );
	D3D11_RENDER_TARGET_VIEW_DESC d = {};
	if ( pDesc ) {
		d = *pDesc;
	} else {
		d.Format = texture->desc.Format;
		d.ViewDimension = texture->multisampled() ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
	}
	if ( d.Format == DXGI_FORMAT_UNKNOWN )
		d.Format = texture->desc.Format;
	if ( d.Format != texture->desc.Format )
		return Invalid( "CreateRenderTargetView: format differs from the texture's" );
	if ( d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ) {
		// Mip slices count from 0, so a texture with 9 levels accepts 0 to 8.
		if ( texture->multisampled() || d.Texture2D.MipSlice >= texture->desc.MipLevels )
			return Invalid( "CreateRenderTargetView: bad TEXTURE2D view" );
	} else if ( d.ViewDimension != D3D11_RTV_DIMENSION_TEXTURE2DMS || !texture->multisampled() ) {
		return Invalid( "CreateRenderTargetView: unsupported view dimension" );
	}
	if ( !ppRTView )
		return S_FALSE;
	*ppRTView = new RenderTargetView( this, texture, d );
	return S_OK;
}

HRESULT Device::CreateDepthStencilView(
	ID3D11Resource *pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc, ID3D11DepthStencilView **ppDepthStencilView ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::DepthStencilView ) ) {
		if ( ppDepthStencilView )
			*ppDepthStencilView = nullptr;
		return E_OUTOFMEMORY;
	}
	Texture2D *texture = AsTexture( pResource );
	if ( !texture )
		return Invalid( "CreateDepthStencilView: only 2D textures have views" );
	if ( !( texture->desc.BindFlags & D3D11_BIND_DEPTH_STENCIL ) )
		return Invalid( "CreateDepthStencilView: the texture lacks the depth-stencil bind flag" );
	D3D11_DEPTH_STENCIL_VIEW_DESC d = {};
	if ( pDesc ) {
		d = *pDesc;
	} else {
		// Left unknown on purpose: the next check can then tell a D32_FLOAT texture, which implies
		// its format, from a typeless one, which does not.
		d.Format = DXGI_FORMAT_UNKNOWN;
		d.ViewDimension = texture->multisampled() ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
	}
	if ( d.Format == DXGI_FORMAT_UNKNOWN ) {
		if ( texture->desc.Format != DXGI_FORMAT_D32_FLOAT )
			return Invalid( "CreateDepthStencilView: a typeless texture needs a format" );
		d.Format = DXGI_FORMAT_D32_FLOAT;
	}
	if ( d.Format != DXGI_FORMAT_D32_FLOAT )
		return Invalid( "CreateDepthStencilView: only D32_FLOAT views are supported" );
	// The flags ask for read-only depth or stencil, so a caller relying on that gets an error
	// instead of a writable view.
	if ( d.Flags != 0 )
		return Invalid( "CreateDepthStencilView: read-only views are not supported" );
	if ( d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D ) {
		if ( texture->multisampled() || d.Texture2D.MipSlice >= texture->desc.MipLevels )
			return Invalid( "CreateDepthStencilView: bad TEXTURE2D view" );
	} else if ( d.ViewDimension != D3D11_DSV_DIMENSION_TEXTURE2DMS || !texture->multisampled() ) {
		return Invalid( "CreateDepthStencilView: unsupported view dimension" );
	}
	// As in the other creation functions, a null output pointer ends a successful validation
	// without creating a view.
	if ( !ppDepthStencilView )
		return S_FALSE;
	*ppDepthStencilView = new DepthStencilView( this, texture, d );
	return S_OK;
}

} // namespace d3dgl

/*
 * Reads the effect's input target back from the GPU, converts its float texels to bytes, saves
 * them as a TGA and then draws the same image on through the quad. The constructor registers the
 * target and BuildRenderTargets allocates it, which has to happen before Apply finds an image to
 * save. Apply ignores the result of WriteScreenshot, so the drawing never depends on the file.
 */
#include "ren_effect_print_screen.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/image/vimage.h"
#include "engine/image/vitga.h"
#include "engine/world/vworld.h"
#include "ren_deviceowner.h"
#include "ren_renderingcontext.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vcore.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectPrintScreenSource = "src\\ren_effect_print_screen";

// Truncates instead of rounding: 0.5 gives 127.5 and so 127, while 1.0 and brighter HDR values
// give 255. The limits are tested before the cast, because casting a float outside the byte's
// range is undefined.
uint8_t ToByte( float value ) {
	const float scaled = value * 255.0f;
	if ( scaled >= 255.0f ) {
		return 255;
	}
	if ( !( scaled > 0.0f ) ) { // also NaN
		return 0;
	}
	return uint8_t( scaled );
}

// The mapped rows, top row first and rowPitch bytes apart, into the image's rows in the same
// order. The file says so in its header: ImageMagick keeps a TGA's rows in stored order and
// only notes the orientation, so a bottom-first file would open upside down there.
void ConvertRows( const uint8_t *texels, uint32_t rowPitch, uint32_t width, uint32_t height, uint8_t *pixels ) {
	// Source rows are found by the pitch, which can be larger than width * 16; the output rows are
	// packed without padding. In an image 100 pixels wide, row 2, column 5 lands at byte (2 * 100
	// + 5) * 3 = 615.
	for ( uint32_t row = 0; row < height; ++row ) {
		const uint8_t *in = texels + size_t( rowPitch ) * row;
		uint8_t *out = pixels + ( size_t( row ) * width ) * 3;
		for ( uint32_t column = 0; column < width; ++column, in += 16, out += 3 ) {
			float rgb[3];
			// Takes 12 of the texel's 16 bytes, so alpha is dropped.
			std::memcpy( rgb, in, sizeof( rgb ) );
			out[0] = ToByte( rgb[0] );
			out[1] = ToByte( rgb[1] );
			out[2] = ToByte( rgb[2] );
		}
	}
}

} // namespace

// Four float channels: the one format the read-back converts.
DX11_Effect_PrintScreen::DX11_Effect_PrintScreen() : DX11_Effect( false ) {
	inputTarget = AddTarget( { Sizing::Screen, 0, 1, 1, false, nullptr } );
	quad = AddQuad( VString( "PrintScreen" ) );
	SetInputTarget( inputTarget );
}

void DX11_Effect_PrintScreen::BuildRenderTargets() {
	if ( !AllocateTarget( inputTarget ) ) {
		REN_LOG( 3, EffectPrintScreenSource, "Failed to allocate print screen render target." );
	}
}

void DX11_Effect_PrintScreen::Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	if ( !context.IsValid() ) {
		return;
	}
	WriteScreenshot( *context );
	// The references are moved away here, so nothing after this call may use colour or depth.
	FinalPass( *context, std::move( colour ), std::move( depth ), quad, clear );
}

bool DX11_Effect_PrintScreen::WriteScreenshot( DX11_RenderingContext &context ) {
	// Held until the function returns, because the texture below is a plain pointer taken from it.
	// Only the staging texture is released here.
	const FullTargetRef input = GetTarget( inputTarget );
	ID3D11Texture2D *texture = input.IsValid() ? input->GetColorTexture() : nullptr;
	ID3D11Device *device = context.GetDevice();
	ID3D11DeviceContext *immediate = context.GetImmediateContext();
	if ( texture == nullptr || device == nullptr || immediate == nullptr ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: the frame has no image to save." );
		return false;
	}
	D3D11_TEXTURE2D_DESC desc = {};
	texture->GetDesc( &desc );
	// ConvertRows steps 16 bytes per texel and reads floats, so another format would be misread.
	if ( desc.Format != DXGI_FORMAT_R32G32B32A32_FLOAT ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: the image's format %u cannot be converted.", uint32_t( desc.Format ) );
		return false;
	}
	VImage image;
	if ( !image.InitRGB8( desc.Width, desc.Height ) ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: no memory for an image of %u x %u.", desc.Width, desc.Height );
		return false;
	}

	// the read-back
	D3D11_TEXTURE2D_DESC stagingDesc = desc;
	// Size, mip count and format stay those of the source, as CopyResource demands. A staging
	// texture may have no bind flags, and needs read access for the Map below.
	stagingDesc.Usage = D3D11_USAGE_STAGING;
	stagingDesc.BindFlags = 0;
	stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	ID3D11Texture2D *staging = nullptr;
	if ( FAILED( device->CreateTexture2D( &stagingDesc, nullptr, &staging ) ) ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: failed to create the staging texture!" );
		return false;
	}
	immediate->CopyResource( staging, texture );
	D3D11_MAPPED_SUBRESOURCE mapped = {};
	// Without the do-not-wait flag Map blocks until the GPU has finished the copy, so a screenshot
	// frame takes longer.
	if ( FAILED( immediate->Map( staging, 0, D3D11_MAP_READ, 0, &mapped ) ) || mapped.pData == nullptr ) {
		DX11_Release( staging );
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: failed to map the staging texture!" );
		return false;
	}
	ConvertRows( static_cast<const uint8_t *>( mapped.pData ), mapped.RowPitch, desc.Width, desc.Height, image.GetPixels().Get() );
	// The pixels now live in the image, so the GPU copy can go before the slower file work starts.
	immediate->Unmap( staging, 0 );
	DX11_Release( staging );

	// the file
	const VStrongRef<VWorld> world = context.GetWorld();
	const VString root = world.IsValid() ? world->GetRootDirectory() : VString( "." );
	VString name;
	name.FormatAscii( "/data/scrrenshot_%llu.tga", static_cast<unsigned long long>( GetLocalTimeMilliseconds() ) );
	VStringBuffer rootPath;
	VStringBuffer fileName;
	const VString path = VString::FromBuffer( JoinPath( rootPath.Append( root ), fileName.Append( name ) ) );
	const VStrongRef<VFile> file = OpenFileForSave( path );
	if ( !file.IsValid() ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: failed to open %s%s!", path, TakeSaveFailureClause( path ) );
		return false;
	}
	// The TGA writer runs first, as an argument, and its result goes into the commit, so a failed
	// write and a failed commit both end in this branch.
	if ( !CommitSaveFile( file, VI_SaveTGA( file, &image, true ) ) ) {
		REN_LOG( 3, EffectPrintScreenSource, "No screenshot: failed to write %s%s!", path, TakeSaveFailureClause( path ) );
		return false;
	}
	return true;
}

} // namespace REN_NAMESPACE

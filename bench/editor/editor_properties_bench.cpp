// Costs of the grids' value properties, each against a baseline in the same run:
//   Refresh: RefreshChildren of a wxVTransformMatrixT4Property after its value changed
//            (decomposition, nine components set) / SetValue on nine bare float properties (goal <= 2)
//   Variant: a wxVariant made with a VMatrixT4nrf and read back through VMatrixT4nrfRefFromVariant /
//            a wxVariant made with a double and read back (goal <= 3)
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "common/ratio_reporter.h"
#include "editor/grids/vcustomproperties.h"

using namespace VGE;

namespace {

// Two transforms with every part different, so each refresh shows new values.
VMatrixT4nrf Transform( float turn, float stretch, float shift ) {
	VQuaternionnrf rotation;
	rotation.FromEuler( VVector3nrf( turn, 2 * turn, -turn ) );
	VMatrixT4nrf matrix = rotation.ToMatrix();
	matrix.Scale( VVector3nrf( stretch, 2 * stretch, 3 * stretch ) );
	matrix[12] = shift;
	matrix[13] = -shift;
	matrix[14] = 2 * shift;
	return matrix;
}

// The transform's value is replaced without the toolkit's SetValue, which would refresh the
// parts itself; the measured call is RefreshChildren alone.
class BenchTransform : public wxVTransformMatrixT4Property {
public:
	using wxVTransformMatrixT4Property::wxVTransformMatrixT4Property;
	void Replace( const wxVariant &value ) { m_value = value; }
};

void BM_TransformRefreshChildren( benchmark::State &state ) {
	BenchTransform transform( "Transform", wxPG_LABEL, VMatrixT4nrf() );
	const wxVariant values[2] = { WXVARIANT( Transform( 0.3f, 1.5f, 4.0f ) ), WXVARIANT( Transform( -0.7f, 0.5f, -2.0f ) ) };
	size_t i = 0;
	for ( auto _ : state ) {
		transform.Replace( values[i++ & 1] );
		transform.RefreshChildren();
	}
	benchmark::DoNotOptimize( transform.Item( 2 )->Item( 2 )->GetValue().GetDouble() );
}
BENCHMARK( BM_TransformRefreshChildren )->Unit( benchmark::kMicrosecond )->UseRealTime();

void BM_NineFloatSetValue( benchmark::State &state ) {
	std::vector<std::unique_ptr<wxFloatProperty>> floats;
	for ( int i = 0; i < 9; ++i ) {
		floats.push_back( std::make_unique<wxFloatProperty>( wxString::Format( "F%d", i ), wxPG_LABEL, 0.0 ) );
	}
	size_t n = 0;
	for ( auto _ : state ) {
		const double base = ( n++ & 1 ) ? 1.25 : -3.5;
		for ( int i = 0; i < 9; ++i ) {
			floats[i]->SetValue( wxVariant( base + i ) );
		}
	}
	benchmark::DoNotOptimize( floats[8]->GetValue().GetDouble() );
}
BENCHMARK( BM_NineFloatSetValue )->Unit( benchmark::kMicrosecond )->UseRealTime();

void BM_MatrixVariant( benchmark::State &state ) {
	VMatrixT4nrf matrix = Transform( 0.3f, 1.5f, 4.0f );
	float sum = 0;
	for ( auto _ : state ) {
		matrix[12] += 1.0f;
		const wxVariant variant = WXVARIANT( matrix );
		sum += VMatrixT4nrfRefFromVariant( variant )[12];
	}
	benchmark::DoNotOptimize( sum );
}
BENCHMARK( BM_MatrixVariant )->Unit( benchmark::kNanosecond )->UseRealTime();

void BM_DoubleVariant( benchmark::State &state ) {
	double value = 0.5;
	double sum = 0;
	for ( auto _ : state ) {
		value += 1.0;
		const wxVariant variant( value );
		sum += variant.GetDouble();
	}
	benchmark::DoNotOptimize( sum );
}
BENCHMARK( BM_DoubleVariant )->Unit( benchmark::kNanosecond )->UseRealTime();

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	// Properties need the grid's shared state, which the first grid makes.
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start (run under xvfb-run)\n" );
		return 1;
	}
	VRegisterCustomProperties();
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "bench" );
	new wxPropertyGrid( frame );

	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintFigure( 84, "Transform RefreshChildren, us per refresh", "BM_TransformRefreshChildren/real_time", 1e6, 2 );
	reporter.PrintRatio( 84, "Transform RefreshChildren / nine float SetValue (goal <= 2)", "BM_TransformRefreshChildren/real_time",
		"BM_NineFloatSetValue/real_time" );
	reporter.PrintRatio(
		84, "Matrix variant made and read / double variant (goal <= 3)", "BM_MatrixVariant/real_time", "BM_DoubleVariant/real_time" );
	frame->Destroy();
	wxEntryCleanup();
	benchmark::Shutdown();
	return 0;
}

// Core runtime benchmarks. Ratios are taken between figures measured in this same run:
//   - the worker queue: 1,000,000 empty tasks through a task processor with 4 workers, against
//     the same number of std::function calls on one thread (the queue's cost per task), and
//     through the queue on the calling thread alone (queueing without threads);
//   - idle workers: the processor time four workers with nothing queued take, against four
//     threads that poll the queue every 1 ms, and one task's trip through an idle worker;
//   - the log: 100-character level-1 records written by one thread and by four at once, to
//     their own files (the console echo is off: the terminal would be what is measured).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/ratio_reporter.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/tasks/vtaskprocessor.h"

using namespace VGE;

namespace {

constexpr int kTasks = 1000000;

void BM_StdFunctionCalls( benchmark::State &state ) {
	std::vector<std::function<void()>> calls;
	std::atomic<int> done{ 0 };
	calls.reserve( kTasks );
	for ( int i = 0; i < kTasks; ++i ) {
		calls.emplace_back( [&done] { done.fetch_add( 1, std::memory_order_relaxed ); } );
	}
	for ( auto _ : state ) {
		for ( const auto &call : calls ) {
			call();
		}
	}
	benchmark::DoNotOptimize( done.load() );
	state.SetItemsProcessed( state.iterations() * kTasks );
}

void BM_TaskManOnCallingThread( benchmark::State &state ) {
	VStrongRef<VTaskMan> manager;
	manager.Reset( new VTaskMan() );
	std::atomic<int> done{ 0 };
	for ( auto _ : state ) {
		for ( int i = 0; i < kTasks; ++i ) {
			manager->QueueWorkerTask( VTask( [&done] { done.fetch_add( 1, std::memory_order_relaxed ); } ) );
		}
		while ( manager->RunWorkerTask() ) {
		}
	}
	state.SetItemsProcessed( state.iterations() * kTasks );
}

void BM_TaskProcessorFourWorkers( benchmark::State &state ) {
	VStrongRef<VTaskProcessor<4>> processor;
	processor.Reset( new VTaskProcessor<4>() );
	processor->CreateTaskProcessors();
	std::atomic<int> done{ 0 };
	for ( auto _ : state ) {
		done.store( 0 );
		// each task is a delegate of its own, as posted work is
		for ( int i = 0; i < kTasks; ++i ) {
			processor->QueueWorkerTask( VTask( [&done] { done.fetch_add( 1, std::memory_order_relaxed ); } ) );
		}
		while ( done.load() < kTasks ) {
			std::this_thread::yield();
		}
	}
	processor->StopTaskProcessors();
	state.SetItemsProcessed( state.iterations() * kTasks );
}

// Idle workers: the processor time four workers with an empty queue take in each second of
// wall time (the whole program's, measured around a half-second sleep of the calling thread),
// against four threads that look at the queue and sleep 1 ms when it is empty, as the workers
// once did. Then one task's round trip from the queue to its end on an idle worker, for both.
double idleCpuMsPerSecond[2] = {};
double roundTripUs[2] = {};

double ProcessCpuSeconds() {
	timespec now{};
	clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &now );
	return double( now.tv_sec ) + double( now.tv_nsec ) * 1e-9;
}

// The workers' loop before they waited on their queue.
struct PollingWorkers {
	VStrongRef<VTaskMan> manager;
	std::atomic<bool> running{ true };
	std::vector<std::thread> threads;
	PollingWorkers() {
		manager.Reset( new VTaskMan() );
		for ( int i = 0; i < 4; ++i ) {
			threads.emplace_back( [this] {
				while ( running.load() ) {
					if ( !manager->RunWorkerTask() ) {
						std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
					}
				}
			} );
		}
	}
	~PollingWorkers() {
		running.store( false );
		for ( std::thread &thread : threads ) {
			thread.join();
		}
	}
};

template <typename Run>
void MeasureIdle( benchmark::State &state, VTaskMan &manager, int slot, Run &&settle ) {
	settle();
	double cpu = 0, wall = 0, trips = 0, tripTime = 0;
	for ( auto _ : state ) {
		const double c0 = ProcessCpuSeconds();
		const auto w0 = std::chrono::steady_clock::now();
		std::this_thread::sleep_for( std::chrono::milliseconds( 500 ) );
		cpu += ProcessCpuSeconds() - c0;
		wall += std::chrono::duration<double>( std::chrono::steady_clock::now() - w0 ).count();
		// one task through an idle worker
		std::latch ran( 1 );
		const auto t0 = std::chrono::steady_clock::now();
		manager.QueueWorkerTask( VTask( [&ran] { ran.count_down(); } ) );
		ran.wait();
		tripTime += std::chrono::duration<double>( std::chrono::steady_clock::now() - t0 ).count();
		++trips;
	}
	idleCpuMsPerSecond[slot] = wall > 0 ? cpu * 1000.0 / wall : 0;
	roundTripUs[slot] = trips > 0 ? tripTime * 1e6 / trips : 0;
	state.counters["idle_cpu_ms_per_s"] = idleCpuMsPerSecond[slot];
	state.counters["round_trip_us"] = roundTripUs[slot];
}

void BM_IdleWorkers( benchmark::State &state ) {
	VStrongRef<VTaskProcessor<4>> processor;
	processor.Reset( new VTaskProcessor<4>() );
	processor->CreateTaskProcessors();
	MeasureIdle( state, *processor, 0, [] { std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) ); } );
	processor->StopTaskProcessors();
}

void BM_IdlePollingWorkers( benchmark::State &state ) {
	PollingWorkers polling;
	MeasureIdle( state, *polling.manager, 1, [] { std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) ); } );
}

BENCHMARK( BM_IdleWorkers )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 6 );
BENCHMARK( BM_IdlePollingWorkers )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 6 );

void BM_LogRecords( benchmark::State &state ) {
	VLogManager *log = GetLogManager();
	log->OpenThreadLog( "Bench Thread" );
	const VString text( std::string( 100, 'x' ).c_str() );
	for ( auto _ : state ) {
		log->Write( 1, text );
	}
	log->CloseThreadLog();
	state.SetItemsProcessed( state.iterations() );
}

BENCHMARK( BM_StdFunctionCalls )->Unit( benchmark::kMillisecond )->Repetitions( 5 );
BENCHMARK( BM_TaskManOnCallingThread )->Unit( benchmark::kMillisecond )->Repetitions( 5 );
BENCHMARK( BM_TaskProcessorFourWorkers )->Unit( benchmark::kMillisecond )->UseRealTime()->Repetitions( 5 );
// Four threads write a fixed share each, all started together; the rate is of all records.
void BM_LogRecordsFourThreads( benchmark::State &state ) {
	constexpr int kThreads = 4;
	constexpr int kPerThread = 100000;
	const VString text( std::string( 100, 'x' ).c_str() );
	for ( auto _ : state ) {
		std::latch start( kThreads + 1 );
		std::vector<std::thread> writers;
		for ( int t = 0; t < kThreads; ++t ) {
			writers.emplace_back( [&] {
				VLogManager *log = GetLogManager();
				log->OpenThreadLog( "Bench Thread" );
				start.arrive_and_wait();
				for ( int i = 0; i < kPerThread; ++i ) {
					log->Write( 1, text );
				}
				log->CloseThreadLog();
			} );
		}
		start.arrive_and_wait();
		for ( std::thread &writer : writers ) {
			writer.join();
		}
	}
	state.SetItemsProcessed( state.iterations() * kThreads * kPerThread );
}

BENCHMARK( BM_LogRecords )->UseRealTime()->Repetitions( 5 );
BENCHMARK( BM_LogRecordsFourThreads )->Unit( benchmark::kMillisecond )->UseRealTime()->Repetitions( 5 );

// Prints the usual table, then the ratios of the figures above, each from its best repetition.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::ItemsPerSecond, true ) {}
	void Finalize() override {
		ConsoleReporter::Finalize();
		const double plain = Get( "BM_StdFunctionCalls" );
		const double single = Get( "BM_TaskManOnCallingThread" );
		const double workers = Get( "BM_TaskProcessorFourWorkers" );
		const double log1 = Get( "BM_LogRecords" );
		const double log4 = Get( "BM_LogRecordsFourThreads" );
		printf( "\n" );
		if ( plain > 0 && workers > 0 ) {
			printf( "worker queue, 4 workers: %.2f M tasks/s; std::function calls: %.2f M calls/s; ratio %.1fx slower\n", workers / 1e6,
				plain / 1e6, plain / workers );
		}
		if ( plain > 0 && single > 0 ) {
			printf( "queue on the calling thread: %.2f M tasks/s; ratio %.1fx slower than std::function\n", single / 1e6, plain / single );
		}
		if ( idleCpuMsPerSecond[0] > 0 || idleCpuMsPerSecond[1] > 0 ) {
			printf( "4 idle workers: %.2f ms of processor time a second; polling every 1 ms: %.2f ms/s; ratio %.1fx less\n",
				idleCpuMsPerSecond[0], idleCpuMsPerSecond[1],
				idleCpuMsPerSecond[0] > 0 ? idleCpuMsPerSecond[1] / idleCpuMsPerSecond[0] : 0.0 );
			printf( "one task's round trip through an idle worker: %.0f us; polling: %.0f us\n", roundTripUs[0], roundTripUs[1] );
		}
		if ( log1 > 0 ) {
			printf( "log, 100-character level-1 records: 1 thread %.2f M records/s", log1 / 1e6 );
			if ( log4 > 0 ) {
				printf( "; 4 threads %.2f M records/s in all (%.2fx the single thread)", log4 / 1e6, log4 / log1 );
			}
			printf( "\n" );
		}
	}
};

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	const std::filesystem::path folder = std::filesystem::temp_directory_path() / ( "velmor-bench-logs-" + std::to_string( getpid() ) );
	std::filesystem::create_directories( folder );
	StartCore();
	GetLogManager()->SetFolder( VString( ( folder.string() + "/" ).c_str() ) );
	GetLogManager()->SetConsoleEcho( false );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	StopCore();
	std::error_code ignored;
	std::filesystem::remove_all( folder, ignored );
	benchmark::Shutdown();
	return 0;
}

#pragma once
// The memory manager of the core: a list of leak records and the report written when the core
// stops. Engine objects use the ordinary global allocator, so the list stays empty in normal
// runs and no report is written; the writer still behaves as described whenever records exist.
#include <cstdint>
#include <cstdio>

namespace VGE {

class VMutex;

// clang-format off
class VLeakRecord {
public:
							VLeakRecord( void *address, const char *file, int32_t line );
	virtual					~VLeakRecord() = default;

	void *					address;
	const char *			file;      // not owned: a source file name literal
	int32_t					line;
	VLeakRecord *			next = nullptr;
};

class VMemoryManager {
public:
	// console and input default to stdout and stdin; the report file is relative to the working folder
	explicit				VMemoryManager( const char *reportFileName = "MemoryLeaks.txt",
											FILE *console = nullptr, FILE *input = nullptr );
	virtual					~VMemoryManager();   // writes the report when records exist, deletes every record

	void					RecordLeak( void *address, const char *file, int32_t line ); // appends a record

	// clang-format on
	VMutex *GetLock() const { return lock; }
	void SetLock( VMutex *mutex ) { lock = mutex; }

	// clang-format off
private:
	VMutex *				lock = nullptr;      // owned by the core start, which creates and destroys it
	const char *			reportFileName;
	VLeakRecord *			firstRecord = nullptr;
	VLeakRecord *			currentRecord = nullptr;
	FILE *					console;
	FILE *					input;
};
// clang-format on

} // namespace VGE

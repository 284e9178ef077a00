// Public C API of the Velmor Squirrel interpreter.
//
// Text is UTF-16 (SQChar = char16_t), integers are 64-bit and floats 32-bit. Stack indexes:
// 1 is the bottom of the current frame, -1 the top. Every function that can fail returns
// SQ_ERROR and leaves the message in the machine's last error.
#ifndef VELMOR_SQUIRREL_H
#define VELMOR_SQUIRREL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t SQInteger;
typedef uint64_t SQUnsignedInteger;
typedef uint64_t SQHash;
typedef int32_t SQInt32;
typedef uint32_t SQUnsignedInteger32;
typedef float SQFloat;
typedef char16_t SQChar;
typedef SQUnsignedInteger SQBool;
typedef SQInteger SQRESULT;
typedef void *SQUserPointer;
typedef SQUnsignedInteger SQUnsignedInteger64;

typedef struct SQVM *HSQUIRRELVM;

#define SQTrue ( 1 )
#define SQFalse ( 0 )
#define SQ_OK ( 0 )
#define SQ_ERROR ( -1 )
#define SQ_SUCCEEDED( res ) ( ( res ) >= 0 )
#define SQ_FAILED( res ) ( ( res ) < 0 )
#define _SC( a ) u##a

#define SQUIRREL_VERSION _SC( "Squirrel 3.1 stable" )
#define SQUIRREL_VERSION_NUMBER 310

#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2

#define SQ_BYTECODE_STREAM_TAG 0xFAFA

// Type bits, shared by the type codes below and by sq_setparamscheck masks.
#define _RT_NULL 0x00000001
#define _RT_INTEGER 0x00000002
#define _RT_FLOAT 0x00000004
#define _RT_BOOL 0x00000008
#define _RT_STRING 0x00000010
#define _RT_TABLE 0x00000020
#define _RT_ARRAY 0x00000040
#define _RT_USERDATA 0x00000080
#define _RT_CLOSURE 0x00000100
#define _RT_NATIVECLOSURE 0x00000200
#define _RT_GENERATOR 0x00000400
#define _RT_USERPOINTER 0x00000800
#define _RT_THREAD 0x00001000
#define _RT_FUNCPROTO 0x00002000
#define _RT_CLASS 0x00004000
#define _RT_INSTANCE 0x00008000
#define _RT_WEAKREF 0x00010000
#define _RT_OUTER 0x00020000

#define SQOBJECT_REF_COUNTED 0x08000000
#define SQOBJECT_NUMERIC 0x04000000
#define SQOBJECT_DELEGABLE 0x02000000
#define SQOBJECT_CANBEFALSE 0x01000000

typedef enum tagSQObjectType {
	OT_NULL = ( _RT_NULL | SQOBJECT_CANBEFALSE ),
	OT_INTEGER = ( _RT_INTEGER | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE ),
	OT_FLOAT = ( _RT_FLOAT | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE ),
	OT_BOOL = ( _RT_BOOL | SQOBJECT_CANBEFALSE ),
	OT_STRING = ( _RT_STRING | SQOBJECT_REF_COUNTED ),
	OT_TABLE = ( _RT_TABLE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE ),
	OT_ARRAY = ( _RT_ARRAY | SQOBJECT_REF_COUNTED ),
	OT_USERDATA = ( _RT_USERDATA | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE ),
	OT_CLOSURE = ( _RT_CLOSURE | SQOBJECT_REF_COUNTED ),
	OT_NATIVECLOSURE = ( _RT_NATIVECLOSURE | SQOBJECT_REF_COUNTED ),
	OT_GENERATOR = ( _RT_GENERATOR | SQOBJECT_REF_COUNTED ),
	OT_USERPOINTER = _RT_USERPOINTER,
	OT_THREAD = ( _RT_THREAD | SQOBJECT_REF_COUNTED ),
	OT_FUNCPROTO = ( _RT_FUNCPROTO | SQOBJECT_REF_COUNTED ),
	OT_CLASS = ( _RT_CLASS | SQOBJECT_REF_COUNTED ),
	OT_INSTANCE = ( _RT_INSTANCE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE ),
	OT_WEAKREF = ( _RT_WEAKREF | SQOBJECT_REF_COUNTED ),
	OT_OUTER = ( _RT_OUTER | SQOBJECT_REF_COUNTED )
} SQObjectType;

#define ISREFCOUNTED( t ) ( (t)&SQOBJECT_REF_COUNTED )

// A handle on any value, for hosts that keep values outside the stack. Reference types
// stay alive while the handle is held with sq_addref.
typedef union tagSQObjectValue {
	void *pRef;
	SQInteger nInteger;
	SQFloat fFloat;
	SQUserPointer pUserPointer;
	SQBool nBool;
} SQObjectValue;

typedef struct tagSQObject {
	SQObjectType _type;
	SQObjectValue _unVal;
} SQObject;

typedef SQObject HSQOBJECT;

typedef struct tagSQStackInfos {
	const SQChar *funcname;
	const SQChar *source;
	SQInteger line;
} SQStackInfos;

typedef struct tagSQFunctionInfo {
	SQUserPointer funcid;
	const SQChar *name;
	const SQChar *source;
	SQInteger line;
} SQFunctionInfo;

typedef void ( *SQPRINTFUNCTION )( HSQUIRRELVM v, const SQChar *format, ... );
typedef void ( *SQCOMPILERERROR )( HSQUIRRELVM v, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column );
typedef SQInteger ( *SQFUNCTION )( HSQUIRRELVM v );
typedef SQInteger ( *SQRELEASEHOOK )( SQUserPointer p, SQInteger size );
// clang-format off
typedef SQInteger (*SQLEXREADFUNC)(SQUserPointer p);   // next SQChar unit, 0 at the end
// clang-format on
typedef SQInteger ( *SQWRITEFUNC )( SQUserPointer p, SQUserPointer data, SQInteger size );
typedef SQInteger ( *SQREADFUNC )( SQUserPointer p, SQUserPointer data, SQInteger size );
typedef void ( *SQDEBUGHOOK )( HSQUIRRELVM v, SQInteger type, const SQChar *sourcename, SQInteger line, const SQChar *funcname );
// Called every `interval` instructions while a script runs; returning SQTrue stops the
// script with the runtime error "script interrupted".
typedef SQBool ( *SQINTERRUPTHOOK )( HSQUIRRELVM v, SQUserPointer user );

typedef struct tagSQRegFunction {
	const SQChar *name;
	SQFUNCTION f;
	SQInteger nparamscheck;
	const SQChar *typemask;
} SQRegFunction;

/* machine */
HSQUIRRELVM sq_open( SQInteger initialstacksize );
// clang-format off
HSQUIRRELVM     sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize);  // pushes the thread
// clang-format on
void sq_close( HSQUIRRELVM v );
// clang-format off
void            sq_seterrorhandler(HSQUIRRELVM v);                     // pops closure or null
// clang-format on
void sq_setcompilererrorhandler( HSQUIRRELVM v, SQCOMPILERERROR f );
SQCOMPILERERROR sq_getcompilererrorhandler( HSQUIRRELVM v );
void sq_setprintfunc( HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc );
SQPRINTFUNCTION sq_getprintfunc( HSQUIRRELVM v );
SQPRINTFUNCTION sq_geterrorfunc( HSQUIRRELVM v );
void sq_setforeignptr( HSQUIRRELVM v, SQUserPointer p );
// clang-format off
SQUserPointer   sq_getforeignptr(HSQUIRRELVM v);                      // this handle's own
// clang-format on
void sq_setsharedforeignptr( HSQUIRRELVM v, SQUserPointer p );
// clang-format off
SQUserPointer   sq_getsharedforeignptr(HSQUIRRELVM v);                // the same for every thread of the machine
// clang-format on
SQRESULT sq_suspendvm( HSQUIRRELVM v );
SQRESULT sq_wakeupvm( HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror );
SQInteger sq_getvmstate( HSQUIRRELVM v );
SQInteger sq_getversion( void );
void sq_setinterrupthook( HSQUIRRELVM v, SQINTERRUPTHOOK hook, SQUserPointer user, SQInteger interval );
/* The memory a machine's objects, strings, containers, stacks and blobs may hold while a script
   call runs (0: no limit). Past it the allocation fails with the script error "out of memory".
   Allocations of 1 MiB or more also ask the interrupt hook first. */
void sq_setmemorylimit( HSQUIRRELVM v, SQUnsignedInteger bytes );
SQUnsignedInteger sq_getmemorylimit( HSQUIRRELVM v );
SQUnsignedInteger sq_getmemoryused( HSQUIRRELVM v );
/* A native object that holds memory for a script (a blob) charges it to the machine's account:
   bytes > 0 takes, bytes < 0 gives back (never fails). The result is null when taken, else the
   error's text ("out of memory", "script interrupted"). The account stays valid as long as
   anything is charged to it. */
SQUserPointer sq_getmemoryaccount( HSQUIRRELVM v );
const SQChar *sq_chargememory( SQUserPointer account, SQInteger bytes );

/* compiler */
SQRESULT sq_compile( HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror );
SQRESULT sq_compilebuffer( HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror );
void sq_enabledebuginfo( HSQUIRRELVM v, SQBool enable );
void sq_notifyallexceptions( HSQUIRRELVM v, SQBool enable );

/* stack */
void sq_push( HSQUIRRELVM v, SQInteger idx );
void sq_pop( HSQUIRRELVM v, SQInteger nelemstopop );
void sq_poptop( HSQUIRRELVM v );
void sq_remove( HSQUIRRELVM v, SQInteger idx );
SQInteger sq_gettop( HSQUIRRELVM v );
void sq_settop( HSQUIRRELVM v, SQInteger newtop );
SQRESULT sq_reservestack( HSQUIRRELVM v, SQInteger nsize );
// clang-format off
SQInteger sq_cmp(HSQUIRRELVM v);                                        // compares -2 with -1
// clang-format on
void sq_move( HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx );

/* object creation and reading */
SQUserPointer sq_newuserdata( HSQUIRRELVM v, SQUnsignedInteger size );
void sq_newtable( HSQUIRRELVM v );
void sq_newtableex( HSQUIRRELVM v, SQInteger initialcapacity );
void sq_newarray( HSQUIRRELVM v, SQInteger size );
void sq_newclosure( HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars );
// nparamscheck counts `this`: n > 0 exactly n arguments, n < 0 at least -n, 0 no check.
// typemask: one entry per argument from `this` on; letters o null, i integer, f float,
// n integer|float, s string, t table, a array, u userdata, c closure|native closure,
// g generator, p userpointer, v thread, x instance, y class, b bool, r weakref, . any;
// '|' joins alternatives, e.g. "tsn|b".
SQRESULT sq_setparamscheck( HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask );
SQRESULT sq_bindenv( HSQUIRRELVM v, SQInteger idx );
// clang-format off
void      sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len);   // len -1: up to NUL
// clang-format on
void sq_pushfloat( HSQUIRRELVM v, SQFloat f );
void sq_pushinteger( HSQUIRRELVM v, SQInteger n );
void sq_pushbool( HSQUIRRELVM v, SQBool b );
void sq_pushuserpointer( HSQUIRRELVM v, SQUserPointer p );
void sq_pushnull( HSQUIRRELVM v );
void sq_pushthread( HSQUIRRELVM v, HSQUIRRELVM thread );
SQObjectType sq_gettype( HSQUIRRELVM v, SQInteger idx );
// clang-format off
SQRESULT  sq_typeof(HSQUIRRELVM v, SQInteger idx);                      // pushes the type name
// clang-format on
SQInteger sq_getsize( HSQUIRRELVM v, SQInteger idx );
SQHash sq_gethash( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_getbase( HSQUIRRELVM v, SQInteger idx );
// clang-format off
SQBool    sq_instanceof(HSQUIRRELVM v);                                 // -1 class, -2 object
SQRESULT  sq_tostring(HSQUIRRELVM v, SQInteger idx);                    // pushes the text
// clang-format on
void sq_tobool( HSQUIRRELVM v, SQInteger idx, SQBool *b );
// The string pointer is NUL-terminated and stays valid while the value is referenced.
SQRESULT sq_getstring( HSQUIRRELVM v, SQInteger idx, const SQChar **c );
SQRESULT sq_getstringandsize( HSQUIRRELVM v, SQInteger idx, const SQChar **c, SQInteger *size );
// clang-format off
SQRESULT  sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);    // accepts floats
SQRESULT  sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);        // accepts integers
// clang-format on
SQRESULT sq_getbool( HSQUIRRELVM v, SQInteger idx, SQBool *b );
SQRESULT sq_getthread( HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread );
SQRESULT sq_getuserpointer( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p );
SQRESULT sq_getuserdata( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag );
SQRESULT sq_settypetag( HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag );
SQRESULT sq_gettypetag( HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag );
void sq_setreleasehook( HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook );
// clang-format off
SQChar*   sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize);           // valid until next call
// clang-format on
SQRESULT sq_getfunctioninfo( HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi );
SQRESULT sq_getclosureinfo( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars );
// clang-format off
SQRESULT  sq_getclosurename(HSQUIRRELVM v, SQInteger idx);              // pushes the name
// clang-format on
SQRESULT sq_setnativeclosurename( HSQUIRRELVM v, SQInteger idx, const SQChar *name );
SQRESULT sq_setinstanceup( HSQUIRRELVM v, SQInteger idx, SQUserPointer p );
SQRESULT sq_getinstanceup( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag );
SQRESULT sq_setclassudsize( HSQUIRRELVM v, SQInteger idx, SQInteger udsize );
// clang-format off
SQRESULT  sq_newclass(HSQUIRRELVM v, SQBool hasbase);                   // base at -1 if hasbase
// clang-format on
SQRESULT sq_createinstance( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_setattributes( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_getattributes( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_getclass( HSQUIRRELVM v, SQInteger idx );
void sq_weakref( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_getdefaultdelegate( HSQUIRRELVM v, SQObjectType t );

/* object manipulation */
void sq_pushroottable( HSQUIRRELVM v );
void sq_pushregistrytable( HSQUIRRELVM v );
void sq_pushconsttable( HSQUIRRELVM v );
// clang-format off
SQRESULT sq_setroottable(HSQUIRRELVM v);                               // pops the table
SQRESULT sq_setconsttable(HSQUIRRELVM v);                              // pops the table
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);     // pops key and value
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);  // pops the key
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);                         // pops key and value
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);                         // pops key, pushes value
// clang-format on
SQRESULT sq_rawget( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_rawset( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_rawdeleteslot( HSQUIRRELVM v, SQInteger idx, SQBool pushval );
// clang-format off
SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);   // pops attrs, value, key
// clang-format on
SQRESULT sq_rawnewmember( HSQUIRRELVM v, SQInteger idx, SQBool bstatic );
// clang-format off
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx);                 // pops the value
// clang-format on
SQRESULT sq_arraypop( HSQUIRRELVM v, SQInteger idx, SQBool pushval );
SQRESULT sq_arrayresize( HSQUIRRELVM v, SQInteger idx, SQInteger newsize );
SQRESULT sq_arrayreverse( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_arrayremove( HSQUIRRELVM v, SQInteger idx, SQInteger itemidx );
// clang-format off
SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos);  // pops the value
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx);                 // pops the delegate
// clang-format on
SQRESULT sq_getdelegate( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_clone( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_setfreevariable( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval );
// clang-format off
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx);    // -1 iterator (null to start): pushes key, value
// clang-format on
SQRESULT sq_getweakrefval( HSQUIRRELVM v, SQInteger idx );
SQRESULT sq_clear( HSQUIRRELVM v, SQInteger idx );

/* calls */
SQRESULT sq_call( HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror );
SQRESULT sq_resume( HSQUIRRELVM v, SQBool retval, SQBool raiseerror );
const SQChar *sq_getlocal( HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx );
SQRESULT sq_getcallee( HSQUIRRELVM v );
const SQChar *sq_getfreevariable( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval );
SQRESULT sq_throwerror( HSQUIRRELVM v, const SQChar *err );
// clang-format off
SQRESULT      sq_throwobject(HSQUIRRELVM v);                           // pops the value to throw
// clang-format on
void sq_reseterror( HSQUIRRELVM v );
void sq_getlasterror( HSQUIRRELVM v );

/* raw object handling */
SQRESULT sq_getstackobj( HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po );
void sq_pushobject( HSQUIRRELVM v, HSQOBJECT obj );
void sq_addref( HSQUIRRELVM v, HSQOBJECT *po );
SQBool sq_release( HSQUIRRELVM v, HSQOBJECT *po );
SQUnsignedInteger sq_getrefcount( HSQUIRRELVM v, HSQOBJECT *po );
void sq_resetobject( HSQOBJECT *po );
const SQChar *sq_objtostring( const HSQOBJECT *o );
SQBool sq_objtobool( const HSQOBJECT *o );
SQInteger sq_objtointeger( const HSQOBJECT *o );
SQFloat sq_objtofloat( const HSQOBJECT *o );
SQUserPointer sq_objtouserpointer( const HSQOBJECT *o );
SQRESULT sq_getobjtypetag( const HSQOBJECT *o, SQUserPointer *typetag );

/* garbage collection */
SQInteger sq_collectgarbage( HSQUIRRELVM v );
SQRESULT sq_resurrectunreachable( HSQUIRRELVM v );

/* serialization: this interpreter's own bytecode format is not offered; both fail */
SQRESULT sq_writeclosure( HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up );
SQRESULT sq_readclosure( HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up );

/* memory */
void *sq_malloc( SQUnsignedInteger size );
void *sq_realloc( void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize );
void sq_free( void *p, SQUnsignedInteger size );

/* debug */
SQRESULT sq_stackinfos( HSQUIRRELVM v, SQInteger level, SQStackInfos *si );
void sq_setdebughook( HSQUIRRELVM v );
void sq_setnativedebughook( HSQUIRRELVM v, SQDEBUGHOOK hook );
// clang-format off
SQRESULT sq_getcodedump(HSQUIRRELVM v, SQInteger idx);   // pushes a listing of the closure's instructions
SQInteger sq_getliveobjectcount(void);   // objects of every machine created on this thread and not yet freed
// clang-format on

/* helpers */
#define sq_isnumeric( o ) ( ( o )._type & SQOBJECT_NUMERIC )
#define sq_istable( o ) ( ( o )._type == OT_TABLE )
#define sq_isarray( o ) ( ( o )._type == OT_ARRAY )
#define sq_isfunction( o ) ( ( o )._type == OT_FUNCPROTO )
#define sq_isclosure( o ) ( ( o )._type == OT_CLOSURE )
#define sq_isgenerator( o ) ( ( o )._type == OT_GENERATOR )
#define sq_isnativeclosure( o ) ( ( o )._type == OT_NATIVECLOSURE )
#define sq_isstring( o ) ( ( o )._type == OT_STRING )
#define sq_isinteger( o ) ( ( o )._type == OT_INTEGER )
#define sq_isfloat( o ) ( ( o )._type == OT_FLOAT )
#define sq_isuserpointer( o ) ( ( o )._type == OT_USERPOINTER )
#define sq_isuserdata( o ) ( ( o )._type == OT_USERDATA )
#define sq_isthread( o ) ( ( o )._type == OT_THREAD )
#define sq_isnull( o ) ( ( o )._type == OT_NULL )
#define sq_isclass( o ) ( ( o )._type == OT_CLASS )
#define sq_isinstance( o ) ( ( o )._type == OT_INSTANCE )
#define sq_isbool( o ) ( ( o )._type == OT_BOOL )
#define sq_isweakref( o ) ( ( o )._type == OT_WEAKREF )
#define sq_type( o ) ( ( o )._type )

#define sq_createslot( v, n ) sq_newslot( v, n, SQFalse )

#define SQ_MATCHTYPEMASKSTRING ( -99999 )

#ifdef __cplusplus
}
#endif

#endif

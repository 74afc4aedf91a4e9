/*
 * The boundary between the modeler (the host) and the Rigmint plug-in module.
 *
 * Everything that crosses it is declared here: plain C records of data and function pointers,
 * the codes, tags and type numbers both sides rely on, and the module descriptor the host reads.
 * The header is C (it is compiled from a .c file in the build to keep it so) and is shared by
 * the plug-in, the headless host `rigmint` and the tests' fake host. The records are the binary
 * contract with the host: their layout never changes (a 32-bit host reads the descriptor as six
 * 32-bit words). What the two sides agree on beyond this interface is in contract/contract.h.
 *
 * The record families, in the order of a run:
 *   module descriptor   the host loads the module, reads _mod_descrip, starts it, finds the server
 *   command activation  the host runs the server's activation: one command run
 *   commands and edits  inside it the plug-in selects with commands and reads the mesh in an edit
 *   global services     messages, the file requester, the panel services, looked up by name
 *   panels              the options panel and its controls
 *
 * Who calls what, and when:
 *   - The host calls the module (startup, activations, shutdown) on one thread, one call at a
 *     time: never two activations at once, never an activation before startup or after
 *     shutdown.
 *   - The plug-in calls the host only from inside an activation, on the thread that called the
 *     activation, and never after the activation returned. Nothing is asynchronous: every call
 *     is complete when it returns, and no function here is called from another thread.
 *   - Calls nest in two places only. The activation calls the host (it runs inside the host's
 *     call to it), and the mesh edit's scan calls the plug-in's callback, which calls pointInfo
 *     on the same edit for each point of the polygon: a host must allow that point lookup from
 *     inside its scan. The callback calls nothing else; the plug-in never scans, counts, ends
 *     an edit, executes a command or opens an edit from inside it, and never executes a command
 *     or opens a second edit while an edit is open. The panel calls nothing of the plug-in: it
 *     gives no control callbacks.
 *
 * Ownership, unless a comment says otherwise:
 *   - Records the host returns (services, mesh edits, polygon and point records, panels,
 *     controls) belong to the host. The plug-in never frees them.
 *   - Records and strings the plug-in passes in (command arguments, descriptors, labels, value
 *     records) belong to the plug-in and are only borrowed for the duration of the call.
 *   - Nothing but integer codes crosses back: no C++ exception ever leaves either side.
 */
#ifndef RIGMINT_PLUGIN_ABI_HOST_API_H
#define RIGMINT_PLUGIN_ABI_HOST_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Module descriptor ------------------------------------------------------------------- */

#define HOST_MODULE_MAGIC 0x04121994u /* synchronisation magic, first field of the descriptor */
#define HOST_MODULE_VERSION 2u        /* descriptor layout version */
#define HOST_MODULE_MACHINE 0x300u    /* machine code of the module's platform */
#define HOST_MODULE_SYMBOL "_mod_descrip"

/* Interface version the host passes to a command activation. */
#define HOST_COMMAND_VERSION 1

/* Results of a command activation. */
#define HOST_AFUNC_OK 0         /* the run ended, whatever it did */
#define HOST_AFUNC_BADVERSION 1 /* the interface version is not HOST_COMMAND_VERSION */
#define HOST_AFUNC_BADGLOBAL 2  /* a required global service is missing */
#define HOST_AFUNC_BADCOMMAND 3 /* the host does not know a required command */

#define HOST_COMMAND_CLASS "CommandSequence"

/*
 * Global-service lookup, the host's, handed to every activation.
 * Called by the plug-in inside the activation, on its thread: at its start for the message, file
 * request and panel services. Not re-entered: no lookup calls the plug-in.
 * Returns the service record registered under `serviceName`, or NULL when the host has none.
 * The record belongs to the host and stays valid at least until the activation returns.
 * `serviceName` is borrowed for the call. `useMode` is 0 for every lookup the plug-in makes.
 */
typedef void* (*HostGlobalFunc)(const char* serviceName, int useMode);

/*
 * A command server's activation, the plug-in's: one command run.
 * Called by the host on its own thread, one run at a time, between the module's startup and
 * shutdown; never re-entered (nothing the plug-in calls during the run activates it again).
 * Everything the plug-in calls on the host it calls from inside this call.
 * `version` is the interface version, `global` the service lookup, `local` the server class's
 * context record (a HostCommandContext for "CommandSequence"), `serverData` the server's own
 * data (unused by Rigmint). All are the host's and valid for the duration of the call.
 * Returns one of the HOST_AFUNC_* codes. The run holds nothing of the host's when it returns:
 * its mesh edit is done and its panel destroyed on every way out.
 */
typedef int (*HostActivateFunc)(int version, HostGlobalFunc global, void* local, void* serverData);

/* One entry of the module's server table. The table ends with an entry whose three fields are
 * NULL. Strings and table are the module's, static, valid while the module is loaded. */
typedef struct HostServerRecord {
  const char* className;
  const char* name;
  HostActivateFunc activate;
} HostServerRecord;

/* The descriptor a module exports as HOST_MODULE_SYMBOL. On a 32-bit target every field is
 * 32 bits wide. It is the module's, static, valid while the module is loaded. */
typedef struct HostModuleDescriptor {
  unsigned int magic;   /* HOST_MODULE_MAGIC */
  unsigned int version; /* HOST_MODULE_VERSION */
  unsigned int machine; /* HOST_MODULE_MACHINE */
  /* The module's. Called by the host once after loading, before any activation, on the thread
   * that will activate it. A NULL result refuses the module. Calls nothing of the host. */
  void* (*startup)(void);
  /* The module's. Called by the host once before unloading, after the last activation returned,
   * on the same thread, with what startup returned (which the module then owns no more). Calls
   * nothing of the host. */
  void (*shutdown)(void* startupData);
  const HostServerRecord* servers;
} HostModuleDescriptor;

/* The one compatibility check every host applies to a descriptor: nonzero when it can be used. */
static inline int hostModuleIsCompatible(const HostModuleDescriptor* d) {
  return d != 0 && d->magic == HOST_MODULE_MAGIC && d->version == HOST_MODULE_VERSION &&
         d->machine == HOST_MODULE_MACHINE;
}

/* ---- Commands and mesh edits ("CommandSequence" context) -------------------------------- */

typedef void* HostPointId;   /* opaque, pointer-sized, never NULL for a real point */
typedef void* HostPolygonId; /* opaque, pointer-sized, never NULL for a real polygon */
typedef int HostCommandCode; /* 0 = unknown command */

/* Command argument types. */
#define HOST_ARG_TEXT 1   /* value.text: NUL-terminated string */
#define HOST_ARG_VECTOR 6 /* value.vector: three doubles */

typedef struct HostCommandArg {
  int type; /* HOST_ARG_* */
  union {
    const char* text;
    double vector[3];
  } value;
} HostCommandArg;

/* Result record of a command. Opaque: the plug-in always passes NULL for it. */
typedef struct HostCommandResult HostCommandResult;

/* Selection mode passed to every command the plug-in executes. */
#define HOST_SELECTION_USER 1

/* Polygon record flags. */
#define HOST_POLYGON_SELECTED 0x1

/* A polygon as the scan reports it. Belongs to the host, valid only during the callback. */
typedef struct HostPolygonInfo {
  HostPolygonId polygonId;
  int flags;                 /* HOST_POLYGON_* bits */
  int pointCount;            /* number of entries in `points` */
  const HostPointId* points; /* the polygon's points in its own order */
} HostPolygonInfo;

/* A point as point info reports it. Belongs to the host, valid until the next point info call
 * on the same mesh edit or until the edit is done, whichever comes first. */
typedef struct HostPointInfo {
  HostPointId pointId;
  double position[3];
} HostPointInfo;

/* Results of a scan callback. */
#define HOST_SCAN_CONTINUE 0
#define HOST_SCAN_STOP 1

/* Scan callback, the plug-in's. Called by the host from inside scan(), on the thread that called
 * scan, once per polygon in order, never after scan returned. `userData` is what the caller gave
 * the scan; `polygon` and its point list are borrowed for the call. The callback calls pointInfo
 * of the same edit (see the top of this file) and nothing else. Returns HOST_SCAN_CONTINUE or
 * HOST_SCAN_STOP; no exception leaves it. */
typedef int (*HostPolygonScanFunc)(void* userData, const HostPolygonInfo* polygon);

/* Arguments the plug-in passes to the mesh edit's operations. */
#define HOST_COUNT_POLYGONS 0 /* count: what to count */
#define HOST_COUNT_SELECTED 1 /* count: only what is selected */
#define HOST_SCAN_LAYERS 0    /* scan: the primary layer */
#define HOST_EDIT_NO_ERROR 0  /* done: the edit ends without error */
#define HOST_EDIT_KEEP 1      /* done: keep the selection */

/*
 * An open mesh edit, from the command context's beginEdit. Belongs to the host; valid until
 * done() is called, after which neither the record nor `state` may be used. Its operations are
 * the host's, called by the plug-in inside the activation, on its thread, while the edit is
 * open; the plug-in ends every edit it opened exactly once, also when its run fails.
 */
typedef struct HostMeshEdit {
  void* state; /* the host's; passed first to every operation */
  /* Number of polygons of the kind asked for: count(state, HOST_COUNT_POLYGONS,
   * HOST_COUNT_SELECTED). Called once, before the scan. */
  int (*count)(void* state, int what, int selectedOnly);
  /* Calls `callback(userData, polygon)` for every polygon of the layers, in the host's order,
   * until a callback returns HOST_SCAN_STOP. Returns that stop result, else 0. Called once per
   * edit, never from inside its own callback. */
  int (*scan)(void* state, HostPolygonScanFunc callback, void* userData, int layers);
  /* The record of one point, or NULL when the identifier is unknown. See HostPointInfo.
   * Called from inside the scan callback, for the points of the polygon being scanned. */
  const HostPointInfo* (*pointInfo)(void* state, HostPointId point);
  /* Ends the edit: done(state, HOST_EDIT_NO_ERROR, HOST_EDIT_KEEP). Called once, after the scan
   * returned; never from inside the callback. */
  void (*done)(void* state, int error, int selection);
} HostMeshEdit;

/* Arguments of beginEdit as the plug-in calls it. */
#define HOST_EDIT_BEGIN_A 0
#define HOST_EDIT_BEGIN_B 0
#define HOST_EDIT_BEGIN_SELECTED 1

/* The context record of a "CommandSequence" activation. Belongs to the host, valid for the
 * duration of the activation. Its operations are the host's, called by the plug-in inside the
 * activation, on its thread; none of them calls the plug-in. */
typedef struct HostCommandContext {
  void* data; /* the host's; passed first to lookup and execute */
  /* Code of a command by name (borrowed for the call), 0 when the host does not know it.
   * Called at the start of the run, before any command is executed. */
  HostCommandCode (*lookup)(void* data, const char* commandName);
  /* Runs a command. `args` (argCount records) are borrowed for the call; `selectionMode` is
   * HOST_SELECTION_USER; `result` may be NULL. Returns 0 on success, nonzero on failure.
   * Never called while a mesh edit is open. */
  int (*execute)(void* data, HostCommandCode code, int argCount, const HostCommandArg* args,
                 int selectionMode, HostCommandResult* result);
  /* Opens a mesh edit: beginEdit(0, 0, 1). Returns NULL when no edit can begin. Takes no data
   * pointer: the host knows its running activation. Called once per run, after the selection
   * commands, never while another edit is open. */
  HostMeshEdit* (*beginEdit)(int a, int b, int selection);
} HostCommandContext;

/* ---- Global services -------------------------------------------------------------------- */

#define HOST_MESSAGE_SERVICE "Info Messages"
#define HOST_FILE_REQUEST_SERVICE "File Request"
#define HOST_PANEL_SERVICE "LWPanelServices"

/* "Info Messages": shows messages to the user. The operations are the host's, called by the
 * plug-in inside the activation, on its thread, at any point of the run but inside the scan
 * callback (they take no data pointer: the host knows its running activation). They call nothing
 * of the plug-in. Both texts are borrowed for the call; the second may be NULL or empty. */
typedef struct HostMessageService {
  void (*info)(const char* text, const char* text2);
  void (*error)(const char* text, const char* text2);
} HostMessageService;

/* "File Request": asks the user for a file. The service is a plain function, the host's. The
 * plug-in only requires that the host has it and never calls it (the panel's file control asks
 * for the scene file); a caller would call it inside an activation, on its thread. `title`,
 * `name`, `path` and `fullName` are the caller's buffers of `bufferLength` bytes. Returns
 * nonzero when the user chose a file. */
typedef int (*HostFileRequestFunc)(const char* title, char* name, char* path, char* fullName,
                                   int bufferLength);

/* ---- Panels ("LWPanelServices") -------------------------------------------------------- */

/* Control tags for get and set. */
#define HOST_CTL_X 0
#define HOST_CTL_Y 1
#define HOST_CTL_W 2
#define HOST_CTL_H 3
#define HOST_CTL_VALUE 4

/* Panel attribute tags. */
#define HOST_PAN_H 3 /* height; value is a pointer to int */

/* Flags for open(). */
#define HOST_PANF_OPEN 7

/* Value record types. */
#define HOST_VALUE_TEXT 1
#define HOST_VALUE_INT 2
#define HOST_VALUE_FLOAT 3

typedef struct HostIntValue {
  int type; /* HOST_VALUE_INT */
  int value;
} HostIntValue;

typedef struct HostFloatValue {
  int type; /* HOST_VALUE_FLOAT */
  double value;
} HostFloatValue;

typedef struct HostTextValue {
  int type;     /* HOST_VALUE_TEXT */
  char* buffer; /* the caller's; get writes at most bufferLength bytes including the NUL */
  int bufferLength;
} HostTextValue;

/* Any value record; `type` tells which member is meant. */
typedef union HostValue {
  int type;
  HostIntValue intValue;
  HostFloatValue floatValue;
  HostTextValue textValue;
} HostValue;

/* Control descriptor types. */
#define HOST_DESC_FILE 1
#define HOST_DESC_FLOAT 3
#define HOST_DESC_POPUP 9
#define HOST_DESC_TEXT 12
#define HOST_DESC_BOOLBUTTON 19

/* Control types addControl knows, each with the descriptor type it takes. */
#define HOST_TEXT_CONTROL "TextControl"              /* HOST_DESC_TEXT */
#define HOST_POPUP_CONTROL "PopupControl"            /* HOST_DESC_POPUP */
#define HOST_BOOL_BUTTON_CONTROL "BoolButtonControl" /* HOST_DESC_BOOLBUTTON */
#define HOST_FLOAT_CONTROL "FloatControl"            /* HOST_DESC_FLOAT */
#define HOST_FILE_CONTROL "FileControl"              /* HOST_DESC_FILE */

/* Describes a control to add: its type, then the values for that type. Borrowed for the call
 * of addControl; string lists end with a NULL entry and are borrowed too. */
typedef struct HostControlDesc {
  int type; /* HOST_DESC_* */
  union {
    struct {
      const char* const* lines; /* text lines shown, NULL-terminated */
    } text;
    struct {
      const char* const* items; /* items, NULL-terminated */
      int width;
    } popup;
    struct {
      int width;
      int height;
    } boolButton;
    struct {
      int width;
    } file;
  } value;
} HostControlDesc;

/* A control on a panel. Belongs to the host; valid until its panel is destroyed. Its operations
 * are the host's, called by the plug-in inside the activation, on its thread, while the panel
 * exists but not while open() runs: to lay the panel out and fill it before open(), and to read
 * the values back after open() returned. They call nothing of the plug-in. */
typedef struct HostControl {
  void* priv; /* the host's */
  /* Reads the attribute `tag` (HOST_CTL_*) into `value`, borrowed for the call. */
  void (*get)(struct HostControl* control, int tag, HostValue* value);
  /* Writes the attribute `tag` from `value`, borrowed for the call. */
  void (*set)(struct HostControl* control, int tag, HostValue* value);
} HostControl;

typedef struct HostPanel HostPanel; /* opaque; the host's, valid until destroy */

/* "LWPanelServices". The record belongs to the host; the plug-in writes only `globalFunc`. Its
 * operations are the host's, called by the plug-in inside the activation, on its thread, after
 * the mesh edit is done; none of them calls the plug-in. The plug-in creates one panel per run
 * and destroys it before the activation returns, on every way out. */
typedef struct HostPanelServices {
  /* A new panel titled `title` (borrowed), or NULL. `services` is this record. */
  HostPanel* (*create)(const char* title, struct HostPanelServices* services);
  /* Set by the plug-in, before it adds controls, to the lookup its activation was given; valid
   * until that activation returns. */
  HostGlobalFunc globalFunc;
  /* Adds a control of type `typeName` (one of the HOST_*_CONTROL names, borrowed) described by
   * `desc` with `label` (both borrowed); returns it, or NULL when the type is unknown. */
  HostControl* (*addControl)(HostPanel* panel, const char* typeName, const HostControlDesc* desc,
                             const char* label);
  /* Sets a panel attribute; for HOST_PAN_H `value` points to an int (borrowed). */
  void (*setPanelAttr)(HostPanel* panel, int tag, void* value);
  /* Shows the panel modally and returns when the user closed it; nonzero when the user
   * confirmed. Called once per panel. */
  int (*open)(HostPanel* panel, int flags);
  /* Destroys the panel and its controls; neither may be used after it. Called once per panel. */
  void (*destroy)(HostPanel* panel);
} HostPanelServices;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* RIGMINT_PLUGIN_ABI_HOST_API_H */

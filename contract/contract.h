/*
 * What the Rigmint plug-in and its hosts agree on beyond the host interface
 * (plugin/abi/host_api.h): the name of the command server, the options panel's controls, the bone
 * colours, the longest scene path, how a scene ends, how many bones a segment gets, what the panel
 * starts with and how a file being written is named. The plug-in and the headless host both take
 * these values from here and from nowhere else.
 *
 * Plain C, like the host interface; compiled as C by contract/contract_check.c.
 */
#ifndef RIGMINT_CONTRACT_CONTRACT_H
#define RIGMINT_CONTRACT_CONTRACT_H

/* ---- The module ------------------------------------------------------------------------- */

/* The name of the module's "CommandSequence" server, the command the user runs. */
#define RIGMINT_SERVER_NAME "TQ_RIGMINT"

/* ---- Bone colours ----------------------------------------------------------------------- */

/* The colours in the order of the panel's colour popups: index 0 is the first name. A scene
 * writes the colour of index i as i + RIGMINT_SCENE_COLOR_BASE. */
#define RIGMINT_COLOR_COUNT 7
#define RIGMINT_COLOR_NAMES "Blue", "Green", "Cyan", "Red", "Purple", "Orange", "Gray"
#define RIGMINT_SCENE_COLOR_BASE 1

/* The colours the panel shows before the user changes them, as indices. */
#define RIGMINT_DEFAULT_CONTROL_COLOR 1
#define RIGMINT_DEFAULT_TRANSFORM_COLOR 0

/* ---- The scene file --------------------------------------------------------------------- */

/* The longest scene path the plug-in holds, in bytes, without the terminating NUL. The panel's
 * file field is read into a buffer of RIGMINT_SCENE_PATH_MAX + 1 bytes. */
#define RIGMINT_SCENE_PATH_MAX 255

/* Lines of a scene end with RIGMINT_SCENE_LINE_END; the last line of every complete scene is
 * RIGMINT_SCENE_LAST_LINE. A file that does not end with that line and its line end is cut
 * short. */
#define RIGMINT_SCENE_LINE_END "\r\n"
#define RIGMINT_SCENE_LAST_LINE "ShowFieldChart 0"

/* A file is written under a temporary name beside its target and renamed over it once complete:
 * the target's name, this marker and random hex digits ("rig.lws.rigmint-tmp-0123abcd"). One
 * that a killed run left behind is recognised by the marker. */
#define RIGMINT_TEMPORARY_MARKER ".rigmint-tmp-"

/* Every segment of a chain (two consecutive points of a polygon) gets exactly this many transform
 * bones; every distinct point gets one control bone. */
#define RIGMINT_TRANSFORM_BONES_PER_SEGMENT 1

/* ---- The options panel ------------------------------------------------------------------ */

/*
 * The plug-in adds these controls, with the control types of the host interface. A host finds
 * them by type and label, not by position. Labels repeat between the two kinds of bones: the
 * controls of a kind are those after the text control that names the kind, up to the next one.
 *
 *   text        RIGMINT_LABEL_CONTROL_BONES     starts the control bones' controls
 *   popup       RIGMINT_LABEL_COLOR             their colour, the items RIGMINT_COLOR_NAMES
 *   bool button RIGMINT_LABEL_ACTIVE, RIGMINT_LABEL_VISIBLE
 *   float       RIGMINT_LABEL_CONTROL_LENGTH    their rest length
 *   text        RIGMINT_LABEL_TRANSFORM_BONES   starts the transform bones' controls
 *   popup       RIGMINT_LABEL_COLOR
 *   bool button RIGMINT_LABEL_ACTIVE, RIGMINT_LABEL_VISIBLE
 *   float       RIGMINT_LABEL_TRANSFORM_RATE    the share of its segment a bone spans
 *   file        RIGMINT_LABEL_SCENE_FILE        the scene path, at most RIGMINT_SCENE_PATH_MAX
 */
#define RIGMINT_LABEL_CONTROL_BONES "Control bone's color"
#define RIGMINT_LABEL_TRANSFORM_BONES "Transform bone's color"
#define RIGMINT_LABEL_COLOR ""
#define RIGMINT_LABEL_ACTIVE "Active"
#define RIGMINT_LABEL_VISIBLE "Visible"
#define RIGMINT_LABEL_CONTROL_LENGTH "length(m)"
#define RIGMINT_LABEL_TRANSFORM_RATE "length(rate)"
#define RIGMINT_LABEL_SCENE_FILE "Scene filename"

/* What the other controls show before the user changes them (the colours are above): the Active
 * and Visible buttons of both kinds of bones as 0 (off) or 1 (on), the control bones' rest length
 * and the transform bones' rate. The numbers are written as the help shows them. */
#define RIGMINT_DEFAULT_ACTIVE 0
#define RIGMINT_DEFAULT_VISIBLE 1
#define RIGMINT_DEFAULT_CONTROL_LENGTH 1.0
#define RIGMINT_DEFAULT_TRANSFORM_RATE 1.0

#endif /* RIGMINT_CONTRACT_CONTRACT_H */

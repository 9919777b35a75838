/* ctload and ctload_source: CT files into libvips through the host library.
 * The header gives the image's size, bands (1 grey, 4 CMYK ink) and
 * resolution; the pixels come a region at a time through the host library's
 * region import, so a file stored by rows is never held whole. One host
 * handle serves every region of an image, one region at a time. */
#include <vips/vips.h>

#include "cthost/cthost.h"
#include "plugins/vips/ct_vips.h"

typedef struct _VipsForeignLoadCt {
  /* Must stay first: GObject's casts between this type and its parent rely on both starting at the
     same address. */
  VipsForeignLoad parent_object;
  VipsSource* source; /* ctload_source's, or one made from ctload's filename */
  /* Opened by the header step and kept until dispose, because the regions are read through it long
     after the header is done. */
  CTHOST* pHost;
  GMutex lock;        /* the handle's, for the regions libvips asks for on its threads */
  /* Filled once by the header step; the load step and the region reads depend on it. */
  CTHOST_INFO info;
} VipsForeignLoadCt;

typedef VipsForeignLoadClass VipsForeignLoadCtClass;

/* Abstract, so it cannot be instantiated: the two subclasses below differ in how they set source
   and share the rest. */
G_DEFINE_ABSTRACT_TYPE(VipsForeignLoadCt, vips_foreign_load_ct, VIPS_TYPE_FOREIGN_LOAD);

static void vips_foreign_load_ct_dispose(GObject* gobject) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)gobject;
  /* Dispose may run more than once, hence the test and the reset to NULL. The handle goes before
     the source, since a handle opened on a stream reads through that source. */
  if (ct->pHost != NULL) {
    CtHostDestroy(ct->pHost);
    ct->pHost = NULL;
  }
  VIPS_UNREF(ct->source);
  G_OBJECT_CLASS(vips_foreign_load_ct_parent_class)->dispose(gobject);
}

static void vips_foreign_load_ct_finalize(GObject* gobject) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)gobject;
  /* Cleared here and not in dispose, because finalize runs exactly once. */
  g_mutex_clear(&ct->lock);
  G_OBJECT_CLASS(vips_foreign_load_ct_parent_class)->finalize(gobject);
}

static VipsForeignFlags vips_foreign_load_ct_get_flags(VipsForeignLoad* load) {
  (void)load;
  /* Partial tells libvips that it may ask for regions in any order, so it need not decode the
     image to a temporary copy first. */
  return VIPS_FOREIGN_PARTIAL;
}

/* The source through the host library's stream. */
static int64_t ReadSource(void* pUser, void* pBuffer, int64_t cbWanted) {
  return vips_source_read((VipsSource*)pUser, pBuffer, (size_t)cbWanted);
}

static int SeekSource(void* pUser, int64_t nOffset) {
  /* libvips returns the new position, or -1 on failure; the comparison turns that into 1 for
     success and 0 otherwise. */
  return vips_source_seek((VipsSource*)pUser, nOffset, SEEK_SET) == nOffset;
}

static int64_t SizeOfSource(void* pUser) { return vips_source_length((VipsSource*)pUser); }

static int vips_foreign_load_ct_header(VipsForeignLoad* load) {
  VipsObjectClass* klass = VIPS_OBJECT_GET_CLASS(load);
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)load;
  const char* pszName = vips_connection_nick(VIPS_CONNECTION(ct->source));
  /* Stands if CtHostCreate returns NULL; the message below then comes from the code, as there is
     no handle to ask. */
  int nCode = CTHOST_ERR_NOMEM_HOST;
  ct->pHost = CtHostCreate(NULL);
  if (ct->pHost != NULL) {
    const char* pszPath = vips_connection_filename(VIPS_CONNECTION(ct->source));
    /* A source with a file name is opened by path; others, such as memory or a pipe, go through
       the three callbacks above, with the source as their user pointer. */
    if (vips_source_is_file(ct->source) && pszPath != NULL) {
      nCode = CtHostOpenPath(ct->pHost, pszPath);
    } else {
      CTHOST_STREAM stream = {ct->source, ReadSource, SeekSource, SizeOfSource};
      nCode = CtHostOpenStream(ct->pHost, &stream);
    }
  }
  if (nCode == CTHOST_OK) nCode = CtHostGetInfo(ct->pHost, &ct->info);
  if (nCode != CTHOST_OK) {
    vips_error(klass->nickname, "%s: %s", pszName ? pszName : "",
               ct->pHost != NULL ? CtHostErrorMessage(ct->pHost) : CtHostDescribeError(nCode));
    return -1;
  }
  CtVipsSetHeader(load->out, &ct->info);
  VIPS_SETSTR(load->out->filename, vips_connection_filename(VIPS_CONNECTION(ct->source)));
  return 0;
}

/* Runs on libvips' worker threads, once per region wanted, with ct handed through as a. */
static int vips_foreign_load_ct_generate(VipsRegion* out, void* seq, void* a, void* b, gboolean* stop) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)a;
  const VipsRect* r = &out->valid;
  CTHOST_IMPORT request = {0};
  int nCode;
  (void)seq;
  (void)b;
  (void)stop;
  /* The file's own depth keeps the pixels in step with the header's bands: 8 bits fill one band,
     32 bits four. */
  request.nDepth = ct->info.nDepth;
  request.bRegion = 1;
  request.nLeft = r->left;
  request.nTop = r->top;
  /* The request's edges are inclusive, while a VipsRect has a width: left 128 and width 64 give
     right 191. */
  request.nRight = r->left + r->width - 1;
  request.nBottom = r->top + r->height - 1;
  g_mutex_lock(&ct->lock);
  /* Rows land directly in the region's memory. The line skip is the distance in bytes from one row
     to the next, which can be more than the width of the region's own pixels. */
  nCode = CtHostImportToBuffer(ct->pHost, &request, VIPS_REGION_ADDR(out, r->left, r->top),
                               VIPS_REGION_LSKIP(out));
  if (nCode != CTHOST_OK) {
    /* Read before unlocking, as another thread's import on the same handle could replace the
       message. */
    vips_error("ctload", "%s", CtHostErrorMessage(ct->pHost));
  }
  g_mutex_unlock(&ct->lock);
  return nCode == CTHOST_OK ? 0 : -1;
}

static int vips_foreign_load_ct_load(VipsForeignLoad* load) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)load;
  /* The array belongs to the load object, which drops the reference to t[0] when it goes, on the
     failure path too. */
  VipsImage** t = (VipsImage**)vips_object_local_array(VIPS_OBJECT(load), 1);
  t[0] = vips_image_new();
  /* A new image has no fields yet; its size and demand hint must be set before vips_image_generate
     attaches the callback. */
  CtVipsSetHeader(t[0], &ct->info);
  /* No pixels are decoded by attaching the callback; they are pulled through it as the image is
     written to load->real. The NULLs around it are the start and stop functions, since there is no
     per-thread state. */
  if (vips_image_generate(t[0], NULL, vips_foreign_load_ct_generate, NULL, ct, NULL) ||
      vips_image_write(t[0], load->real)) {
    return -1;
  }
  return 0;
}

static void vips_foreign_load_ct_class_init(VipsForeignLoadCtClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  VipsObjectClass* object_class = (VipsObjectClass*)klass;
  VipsForeignClass* foreign_class = (VipsForeignClass*)klass;
  VipsForeignLoadClass* load_class = (VipsForeignLoadClass*)klass;
  gobject_class->dispose = vips_foreign_load_ct_dispose;
  gobject_class->finalize = vips_foreign_load_ct_finalize;
  object_class->nickname = "ctload_base";
  object_class->description = "load Scitex CT";
  /* Set on the base class, the suffixes and the three methods below are inherited by both loaders. */
  foreign_class->suffs = g_ctVipsSuffixes;
  load_class->get_flags = vips_foreign_load_ct_get_flags;
  load_class->header = vips_foreign_load_ct_header;
  load_class->load = vips_foreign_load_ct_load;
}

/* Instance init runs before build, so the lock exists before any region is asked for; finalize
   clears it. */
static void vips_foreign_load_ct_init(VipsForeignLoadCt* ct) { g_mutex_init(&ct->lock); }

/* ctload: a file by its name. */
typedef struct _VipsForeignLoadCtFile {
  VipsForeignLoadCt parent_object;
  char* filename;
} VipsForeignLoadCtFile;

typedef VipsForeignLoadCtClass VipsForeignLoadCtFileClass;

G_DEFINE_TYPE(VipsForeignLoadCtFile, vips_foreign_load_ct_file, vips_foreign_load_ct_get_type());

static int vips_foreign_load_ct_file_build(VipsObject* object) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)object;
  VipsForeignLoadCtFile* file = (VipsForeignLoadCtFile*)object;
  /* The source must be in place before the parent's build, which goes on to read the header from
     it. Dispose in the base releases this reference. With no filename the parent's build still
     runs and reports the missing argument. */
  if (file->filename != NULL && !(ct->source = vips_source_new_from_file(file->filename))) return -1;
  return VIPS_OBJECT_CLASS(vips_foreign_load_ct_file_parent_class)->build(object);
}

static gboolean vips_foreign_load_ct_file_is_a(const char* filename) {
  /* This source serves the test alone and is released below; a file that cannot be opened counts
     as not CT. */
  VipsSource* source = vips_source_new_from_file(filename);
  gboolean bIsCt;
  if (source == NULL) return FALSE;
  bIsCt = CtVipsSourceLooksLikeCt(source);
  VIPS_UNREF(source);
  return bIsCt;
}

static void vips_foreign_load_ct_file_class_init(VipsForeignLoadCtFileClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  VipsObjectClass* object_class = (VipsObjectClass*)klass;
  VipsForeignLoadClass* load_class = (VipsForeignLoadClass*)klass;
  /* The generic accessors store each argument at the struct offset given to VIPS_ARG_STRING, so
     the type needs none of its own. */
  gobject_class->set_property = vips_object_set_property;
  gobject_class->get_property = vips_object_get_property;
  object_class->nickname = "ctload";
  object_class->description = "load Scitex CT from file";
  object_class->build = vips_foreign_load_ct_file_build;
  load_class->is_a = vips_foreign_load_ct_file_is_a;
  VIPS_ARG_STRING(klass, "filename", 1, "Filename", "Filename to load from",
                  VIPS_ARGUMENT_REQUIRED_INPUT, G_STRUCT_OFFSET(VipsForeignLoadCtFile, filename), NULL);
}

static void vips_foreign_load_ct_file_init(VipsForeignLoadCtFile* file) { (void)file; }

/* ctload_source: any source. */
typedef struct _VipsForeignLoadCtSource {
  VipsForeignLoadCt parent_object;
  /* The argument as libvips sets it; build copies the pointer to the base's field of the same
     name. */
  VipsSource* source;
} VipsForeignLoadCtSource;

typedef VipsForeignLoadCtClass VipsForeignLoadCtSourceClass;

G_DEFINE_TYPE(VipsForeignLoadCtSource, vips_foreign_load_ct_source, vips_foreign_load_ct_get_type());

static int vips_foreign_load_ct_source_build(VipsObject* object) {
  VipsForeignLoadCt* ct = (VipsForeignLoadCt*)object;
  VipsForeignLoadCtSource* source = (VipsForeignLoadCtSource*)object;
  if (source->source != NULL) {
    ct->source = source->source;
    /* The argument and the base's field each need a reference: the base's dispose releases its
       own, and libvips releases the argument's separately. */
    g_object_ref(ct->source);
  }
  return VIPS_OBJECT_CLASS(vips_foreign_load_ct_source_parent_class)->build(object);
}

static void vips_foreign_load_ct_source_class_init(VipsForeignLoadCtSourceClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  VipsObjectClass* object_class = (VipsObjectClass*)klass;
  VipsOperationClass* operation_class = VIPS_OPERATION_CLASS(klass);
  VipsForeignLoadClass* load_class = (VipsForeignLoadClass*)klass;
  gobject_class->set_property = vips_object_set_property;
  gobject_class->get_property = vips_object_get_property;
  object_class->nickname = "ctload_source";
  object_class->description = "load Scitex CT from source";
  object_class->build = vips_foreign_load_ct_source_build;
  /* Keeps the operation out of libvips' cache, which would otherwise compare sources as objects
     and not by what they deliver. */
  operation_class->flags |= VIPS_OPERATION_NOCACHE;
  load_class->is_a_source = CtVipsSourceLooksLikeCt;
  VIPS_ARG_OBJECT(klass, "source", 1, "Source", "Source to load from",
                  VIPS_ARGUMENT_REQUIRED_INPUT, G_STRUCT_OFFSET(VipsForeignLoadCtSource, source),
                  VIPS_TYPE_SOURCE);
}

static void vips_foreign_load_ct_source_init(VipsForeignLoadCtSource* source) { (void)source; }

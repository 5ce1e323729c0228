// The one translation unit that holds the image codec library's code: only the formats the
// host supports are compiled in.
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// The library keeps the reason of its last failure even after a later call that failed without
// giving one; clearing it first means a reason read after a failure belongs to that failure.
void ClearImageLibraryFailure() {
    stbi__g_failure_reason = nullptr;
}

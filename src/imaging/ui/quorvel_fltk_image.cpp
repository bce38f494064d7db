// The toolkit half of the image utilities: copying a toolkit image into an
// image record of the computer-vision library.
#include <FL/Fl_Image.H>

#include "imaging/quorvel/vxe_img_utilities.h"

namespace Quorvel {

void VxeImgUtilities::CopyFltkImageDataToOpenCV(Fl_Image* src, IplImage* dst) {
  if (!src || src->d() == 0 || !dst) return;
  CopyToolkitPixelsToImage(src->data(), src->count(), src->w(), src->h(), src->d(), src->ld(),
                           dst);
}

}  // namespace Quorvel

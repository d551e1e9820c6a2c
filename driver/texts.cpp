#include "driver/texts.h"

namespace bmp565::text {

// "不是bmp文件\n": is not a bmp file
const LocalText notBitmap{"\xB2\xBB\xCA\xC7" "bmp\xCE\xC4\xBC\xFE\n",
                          "\xE4\xB8\x8D\xE6\x98\xAF" "bmp\xE6\x96\x87\xE4\xBB\xB6\n"};
// "不是24位图像文件\n": is not a 24-bit image file
const LocalText notTwentyFourBit{
    "\xB2\xBB\xCA\xC7" "24\xCE\xBB\xCD\xBC\xCF\xF1\xCE\xC4\xBC\xFE\n",
    "\xE4\xB8\x8D\xE6\x98\xAF" "24\xE4\xBD\x8D\xE5\x9B\xBE\xE5\x83\x8F\xE6\x96\x87\xE4\xBB\xB6\n"};
// "找到的bmp文件总数:": total of bmp files found
const LocalText foundTotal{
    "\xD5\xD2\xB5\xBD\xB5\xC4" "bmp\xCE\xC4\xBC\xFE\xD7\xDC\xCA\xFD:",
    "\xE6\x89\xBE\xE5\x88\xB0\xE7\x9A\x84" "bmp\xE6\x96\x87\xE4\xBB\xB6\xE6\x80\xBB\xE6\x95\xB0:"};
// "非24位文件总数:": total of files that are not 24-bit
const LocalText rejectedTotal{"\xB7\xC7" "24\xCE\xBB\xCE\xC4\xBC\xFE\xD7\xDC\xCA\xFD:",
                              "\xE9\x9D\x9E" "24\xE4\xBD\x8D\xE6\x96\x87\xE4\xBB\xB6\xE6\x80\xBB\xE6\x95\xB0:"};

const char* const cantOpenSource = "cant open the src file\n";
const char* const pressAnyKeyToExit = "press any key to exit\n";
const char* const cantCreateOutput = "cant create the dst file ";
const char* const failToWriteOutput = "fail to write the dst file ";
const char* const failToReadSource = "fail to read the src file ";
const char* const outputIsSource = "the dst file is the src file ";
const char* const haveFound = " have found\n";
const char* const failToOpenFound = "but fail to open it\n";
const char* const cantFindBitmap = "cant find bmp file\n";

}  // namespace bmp565::text

/*
 * Parses one integer from a stream, which may be null.
 */
#include "HeadsetLink.h"

int readMenuChoice(std::FILE* in) {
    int choice = 0;
    // fscanf gives -1 at end of input, so test against 1.
    if (!in || std::fscanf(in, "%i", &choice) != 1) {
        return 0;
    }
    return choice;
}

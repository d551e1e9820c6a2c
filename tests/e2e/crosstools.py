"""The firmware compilers that the suites build with, and why one cannot
build here: arm-none-eabi-gcc with newlib for a Cortex-M, avr-gcc with
avr-libc for an AVR."""

import os
import shutil
import subprocess

ARM_GCC = shutil.which("arm-none-eabi-gcc")
AVR_GCC = shutil.which("avr-gcc")


def arm_newlib_missing():
    """Why a Cortex-M program cannot be linked here, or None."""
    if not ARM_GCC:
        return "arm-none-eabi-gcc is not installed (Debian: gcc-arm-none-eabi)"
    found = subprocess.run([ARM_GCC, "-print-file-name=nosys.specs"], capture_output=True, text=True).stdout.strip()
    if os.path.isabs(found):
        return None
    return "newlib for arm-none-eabi is not installed (Debian: libnewlib-arm-none-eabi)"


def avr_libc_missing():
    """Why an AVR program cannot be built here, or None."""
    if not AVR_GCC:
        return "avr-gcc is not installed (Debian: gcc-avr)"
    probe = subprocess.run([AVR_GCC, "-mmcu=atmega328p", "-E", "-x", "c", "-"], input=b"#include <avr/pgmspace.h>\n",
                           capture_output=True)
    return None if probe.returncode == 0 else "avr-libc is not installed (Debian: avr-libc)"

/*
 * Start-up of a test program on QEMU's MPS2 AN386 board (a Cortex-M4):
 * newlib's own start-up code locks up there, so the vector table and the
 * reset handler are these. The handler copies .data from flash into RAM,
 * clears .bss, turns the FPU on (the hard-float newlib uses it) and hands over
 * to newlib's _start, which sets up the C library, semihosting among it, and
 * calls main. A fault of any kind spins: the test's timeout ends the run.
 */
#include <stdint.h>

extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start__[], __bss_end__[], __stack_top[];
extern void _start(void);
void reset(void);

static void spin(void)
{
    for (;;) {
    }
}

#define CPACR (*(volatile uint32_t *)0xE000ED88u)

/* The initial stack pointer, then reset, NMI, hard fault, the other faults
 * and the system handlers. */
__attribute__((section(".vectors"), used)) static void (*const vectors[16])(void) = {
    (void (*)(void))(uintptr_t)__stack_top, reset, spin, spin, spin, spin, spin, 0, 0, 0, 0, spin, spin, 0, spin,
    spin,
};

void reset(void)
{
    const uint32_t *from = __data_load;
    uint32_t *to;

    for (to = __data_start; to < __data_end;)
        *to++ = *from++;
    for (to = __bss_start__; to < __bss_end__;)
        *to++ = 0;
    /* Full access to the coprocessors 10 and 11, the FPU. */
    CPACR |= 0xFu << 20;
    __asm volatile("dsb\n\tisb" ::: "memory");
    _start();
    spin();
}

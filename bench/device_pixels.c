/*
 * The instructions a decoded pixel costs on a Cortex-M4, run on QEMU's MPS2
 * AN386 board with -icount shift=0 (bench/device_pixels.py builds and runs
 * it): every picture of the table `blob` decoded a row at a time, each row of
 * each plane, into a buffer of one row, as firmware decodes into a display's
 * line buffer. SysTick counts the processor's clock, one tick every 40
 * instructions there; first it is checked against a loop of known length.
 * Prints
 *     loop I instructions T ticks
 *     pictures N pixels P ticks T status S
 * (S 0 when every picture decoded).
 */
#include <stdio.h>

#include "unpack565.h"

extern const uint8_t blob[], blob_end[];

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define TICKS_MASK 0xFFFFFFu
/* The widest row the bench's pictures have, of the widest values. */
#define WIDEST_ROW (3u * 1920u)

static uint8_t row[WIDEST_ROW];

/* Starts SysTick counting down from its top, on the processor's clock. */
static uint32_t start_ticks(void)
{
    SYST_CSR = 0;
    SYST_RVR = TICKS_MASK;
    SYST_CVR = 0;
    SYST_CSR = 5;
    return SYST_CVR;
}

static uint32_t ticks_since(uint32_t start)
{
    return (start - SYST_CVR) & TICKS_MASK;
}

/* `count` rounds of a two-instruction loop (subs, bne). */
static void known_loop(uint32_t count)
{
    __asm volatile("1: subs %0, %0, #1\n\tbne 1b" : "+r"(count) : : "cc");
}

/* Decodes every row of `picture`; the status. A picture takes fewer than
 * 2^24 ticks (671 million instructions). */
static enum unpack565_status decode(const struct unpack565_picture *picture)
{
    struct unpack565_rows rows;
    enum unpack565_status status = unpack565_start(&rows, picture, 0, 0);

    while (status == UNPACK565_OK)
        status = unpack565_next(&rows, row, sizeof row);
    return status == UNPACK565_NO_ROW ? UNPACK565_OK : status;
}

int main(void)
{
    struct unpack565_table table;
    struct unpack565_picture picture;
    enum unpack565_status status;
    uint32_t start, i, loop = 1000000u;
    unsigned long long pixels = 0, ticks = 0;

    start = start_ticks();
    known_loop(loop);
    printf("loop %lu instructions %lu ticks\n", 2ul * loop, (unsigned long)ticks_since(start));
    status = unpack565_open(&table, blob, (size_t)(blob_end - blob));
    for (i = 0; status == UNPACK565_OK && i < table.count; ++i) {
        status = unpack565_get(&table, i, &picture);
        if (status != UNPACK565_OK)
            break;
        start = start_ticks();
        status = decode(&picture);
        ticks += ticks_since(start);
        pixels += (unsigned long long)picture.width * picture.height;
    }
    printf("pictures %lu pixels %llu ticks %llu status %d\n", (unsigned long)table.count, pixels, ticks, (int)status);
    return status == UNPACK565_OK ? 0 : 1;
}

// SPDX-License-Identifier: GPL-2.0-or-later
/* The smallest program: the fixtures only need to be real PE images. */
int entry(void)
{
    return 0;
}

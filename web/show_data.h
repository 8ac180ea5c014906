// The data files the show reads, forged in memory beside the program.
#pragma once

// Writes zandrik.dat, ZANDRIK.XM and ZANDRIK.3DS where the show looks for
// them; false (after saying why on stderr) when one cannot be written.
bool forge_show_data();

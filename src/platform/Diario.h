#pragma once
// Whether an output descriptor is connected to the system journal (systemd sets JOURNAL_STREAM to the device
// and inode of the stream it gives a service), so that lines need no time of their own.
bool EhODiario(int descritor);

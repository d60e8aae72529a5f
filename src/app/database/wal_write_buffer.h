#pragma once

namespace orv {

// The name of a VFS that wraps the system's default one and gathers the
// write-ahead log's writes into one system call per commit.
//
// SQLite writes each log frame as two calls, its 24-byte header and then its
// page, so a posting that changes 80 pages makes 160 calls into the kernel.
// Here contiguous log writes are kept in memory and written in few calls:
// the frame that commits goes to the file as it arrives, after everything
// gathered before it (so a commit is in the file when it returns, and a
// failed write fails the commit, as without the buffer), and any other
// operation on the file (read, size, sync, truncate, lock, close) first
// writes what is gathered, so nothing ever reads around it. Only log files
// are wrapped; the database file and every other file go straight to the
// default VFS.
//
// Registered once, on first use; returns the name to pass to sqlite3_open_v2.
const char* wal_write_buffer_vfs();

}  // namespace orv

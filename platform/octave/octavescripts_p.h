#pragma once
// The Octave functions the link places in its private folder. They find the
// folder through the environment (ORLIX_LINK_DIR), so no path is ever spliced
// into Octave text.

namespace orlix::octave::detail {

// The serving loop: frames of a 32-bit little-endian length and that many
// bytes of UTF-8 command. Each reply is a 32-bit status, a 32-bit length and
// that many bytes: first an acknowledgement (status 2, no text) once the
// command is read, then the answer (0 done, 1 Octave error) with the output or
// the error text. The command is data: it only ever reaches evalin. An
// interrupt unwinds the loop, which closes the FIFOs, so the link reads
// end-of-file; one that arrives while the loop waits breaks it as the next
// frame is read, before the acknowledgement.
inline constexpr char serveFunction[] = R"(function orlix_link_serve ()
  d = getenv ("ORLIX_LINK_DIR");
  fin = fopen (fullfile (d, "request"), "r");
  fout = fopen (fullfile (d, "answer"), "w");
  unwind_protect
    while (true)
      n = fread (fin, 1, "uint32", 0, "ieee-le");
      if (isempty (n))
        break;
      endif
      cmd = char (fread (fin, [1, n], "uint8=>uint8"));
      fwrite (fout, [2, 0], "uint32", 0, "ieee-le");
      fflush (fout);
      try
        out = evalc ("evalin ('base', cmd);");
        st = 0;
      catch err
        out = err.message;
        st = 1;
      end_try_catch
      b = uint8 (out);
      fwrite (fout, [st, numel(b)], "uint32", 0, "ieee-le");
      fwrite (fout, b, "uint8");
      fflush (fout);
    endwhile
  unwind_protect_cleanup
    fclose (fin);
    fclose (fout);
  end_unwind_protect
endfunction
)";

// Reads the matrix file the link wrote: rows × cols doubles, column-major.
inline constexpr char readFunction[] = R"(function m = orlix_link_read (rows, cols)
  f = fopen (fullfile (getenv ("ORLIX_LINK_DIR"), "matrix"), "r");
  if (f < 0)
    error ("the matrix file cannot be opened");
  endif
  unwind_protect
    [m, count] = fread (f, [rows, cols], "double", 0, "ieee-le");
  unwind_protect_cleanup
    fclose (f);
  end_unwind_protect
  if (count != rows * cols)
    error ("the matrix file holds %d of %d values", count, rows * cols);
  endif
endfunction
)";

// Assigns a global variable without declaring it in the base workspace. The
// evaluated text names no local variable, so any checked name works.
inline constexpr char globalFunction[] = R"(function orlix_link_global (name, rows, cols)
  eval (sprintf ("global %s; %s = orlix_link_read (%d, %d);", name, name, rows, cols));
endfunction
)";

// Waits two seconds for an interrupt that a finished command left on its way;
// its locals stay out of the base workspace.
inline constexpr char absorbFunction[] = R"(function orlix_link_absorb ()
  t = tic ();
  while (toc (t) < 2)
    pause (0.01);
  endwhile
endfunction
)";

// The one line stdin ever carries: it starts the serving loop. A command
// that ends Octave by a signal leaves no workspace file in the folder Octave
// works in.
inline constexpr char startLine[] =
    "crash_dumps_octave_core (false); sighup_dumps_octave_core (false); "
    "sigterm_dumps_octave_core (false); addpath (getenv (\"ORLIX_LINK_DIR\")); "
    "orlix_link_serve ();\n";

} // namespace orlix::octave::detail

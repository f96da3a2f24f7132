# The batch display tests' common start (sourced after xvfb_test_common.sh, with $program and
# $shot set and the source folder $dir/src/ and destination $dir/dest/ filled): the headless
# picture of the dialog, which also stores both folders in the settings folder; the program
# started on the null device; File > Batch Processing... by mouse; Ensembles clicked; the dialog
# compared with the headless picture. Sets $pid and $window.
open_batch_dialog() {
  QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/batch.tga" "$dir/src/" "$dir/dest/" --alsa null 2> "$dir/shot.err" ||
    { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
  env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  main_window
  # File is the first title of the bar; Batch Processing... its first item (no recent ensembles).
  open_bar_menu 15
  click_in - $((MX + 20)) $((MY + 10))
  window_titled "Batch Processing"
  window=$titled
  # Ensembles toggles.
  click_in "$window" 57 178
  matches batch "$window" || fail "the batch dialog differs from the headless picture"
}

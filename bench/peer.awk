# The same job as photo2eo, as a user would write it in awk: the same console
# messages, each flushed, and the same "eo.txt" with a flush per record line.
# Usage: awk -v choice=1 -f peer.awk photo
BEGIN {
  print "1: EO_Parameters"; fflush()
  print "2: GIVEN_Parameters"; fflush()
  printf "Wybierz opcje 1 lub 2: "; fflush()
  out = "eo.txt"
  printf "" > out
  prefix = choice == 1 ? " EO_parameters" : choice == 2 ? " GIVEN_parameters" : ""
  prefix_length = length(prefix)
}
{
  n = length($0)
  if (n < 20) next
  if (substr($0, 1, 20) == "end photo_parameters") {
    in_block = 0
    print "Analizuje"; fflush()
  } else if (in_block && n > 22) {
    if (choice == 1) {
      print "opcja1"; fflush()
      print $0; fflush()
    }
    if (prefix_length && substr($0, 1, prefix_length) == prefix) {
      print "Czyta elementy"; fflush()
      print $1; fflush()
      line = sprintf("%.3f %.3f %.3f %.4f %.4f %.4f", $2, $3, $4, $5, $6, $7)
      print line; fflush()
      print line > out; fflush(out)
    }
  }
  if (substr($0, 1, 22) == "begin photo_parameters") {
    in_block = 1
    print "Szuka orientacji"; fflush()
    split($0, field, " ")
    print field[1] " " field[2] " " field[3]; fflush()
    printf "%s ", field[3] > out
  }
}

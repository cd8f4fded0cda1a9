# For context: the plain one-liner that writes only "eo.txt" (no progress, no
# flushes). Usage: awk -v choice=1 -f eo_only.awk photo > eo.txt
BEGIN { p = choice == 1 ? " EO_parameters" : " GIVEN_parameters"; n = length(p) }
/^end photo_parameters/ { b = 0; next }
b && length($0) > 22 && substr($0, 1, n) == p { printf "%.3f %.3f %.3f %.4f %.4f %.4f\n", $2, $3, $4, $5, $6, $7 }
/^begin photo_parameters/ { printf "%s ", $3; b = 1 }

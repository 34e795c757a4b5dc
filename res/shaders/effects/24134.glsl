// Swirl: the picture turns round c0, most at the centre; c1 is the turn, c3 the width to height.
void main()
{
    vec2 d = (t0 - c[0].xy) * vec2(c[3].x, 1.0);
    float r = length(d);
    float turn = c[1].x * smoothstep(0.6, 0.0, r) * (1.0 + c[2].x);
    vec2 turned = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * d;
    vec4 picture = texture(s0, c[0].xy + turned / vec2(c[3].x, 1.0));
    vec4 sprite = texture(s1, t1);
    colour = vec4(picture.rgb + sprite.rgb * 0.25, picture.a);
}
